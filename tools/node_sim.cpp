// node-sim: keeps the other nodes of a fixture BBS alive for a demo. Callers
// come and go in USERON.BBS, their activity texts change, now and then one of
// them sends an online message to a node where a real door runs, and messages
// sent to the simulated nodes are taken (and sometimes answered). An exit
// semaphore for a simulated node sends its caller away. The nodes where real
// doors run are never written, except for the messages addressed to them.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/dos_names.h"
#include "door/session/bbs_records.h"
#include "door/session/node_exchange.h"
#include "online/online_message.h"
#include "tools/fixture/fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using zyp::UserOnRecord;
using zyp::UserRecord;

// Command line values become an Options value, which a Simulator copies before it loads a pool of
// possible callers, and one thread then makes a pass about every 100 milliseconds until a signal
// or the duration ends it. What a node shows to others lives in files of the BBS folder, while the
// node table in memory holds the timers and the current caller's name. Each pass steps the
// simulated nodes first, then may queue a message for a door's node, and last writes the queued
// messages that are due. Ready must succeed before Run, because the record writer does not create
// a missing USERON.BBS.
constexpr int kMaxNodes = 10;
// The pass length does not shrink with the speed option, so it bounds how fast things can happen.
// At speed 100 a message is due to be taken after 15 ms, but that is noticed on the next pass,
// about 100 ms later.
constexpr milliseconds kTick{100};
// With an arrive chance of 0.75, the long-run share of busy nodes is 0.75 / (0.75 + 0.45) = 0.625,
// as long as the pool has a free caller. Changing either chance shifts that balance.
constexpr double kLeaveChance = 0.45;
constexpr double kArriveChance = 0.75;

// A signal handler may portably write only this kind of object, so the handler just sets the flag
// and the main loop does the stopping and logging.
volatile std::sig_atomic_t stopRequested = 0;
void OnStopSignal(int) { stopRequested = 1; }

// Timing of the simulation, in milliseconds at speed 1.
struct Timing {
  int activityMin = 4000, activityMax = 10000;  // a busy node's activity text changes
  int comeGoMin = 20000, comeGoMax = 45000;      // a caller may leave, or an idle node get one
  int firstMessage = 8000;                       // the first message to a door's node
  int messageEvery = 45000;                      // the ones after it, with some jitter
  int takeAfter = 1500;                          // a simulated node takes its message
  int replyMin = 3000, replyMax = 6000;          // an answer to a message, when one comes
};

struct Options {
  std::string folder;
  // Kept sorted and without duplicates, so repeating a node on the command line does not give it
  // extra messages. A number above the table's node count is accepted and still receives messages.
  std::set<int> doorNodes;
  // Empty means a random seed, which keeps an explicit seed of 0 distinct from none.
  std::optional<unsigned> seed;
  double speed = 1.0;
  int durationSeconds = 0;  // 0: until stopped
  bool quiet = false;
};

// What the simulator remembers about a node between passes. For a door's node it is filled once at
// the start and not refreshed, so current data about such a node has to come from USERON.BBS.
struct NodeState {
  bool simulated = false;
  bool busy = false;
  std::string caller;  // handle, or name
  Clock::time_point nextActivity;
  Clock::time_point nextComeGo;
  // When the waiting message file was first noticed; empty while no file waits or the node is
  // idle.
  std::optional<Clock::time_point> messageSeen;
};

// A message waiting for its time. It holds the sending node, not the sender's name, so the name is
// looked up at delivery.
struct PendingMessage {
  Clock::time_point at;
  int from = 0;
  int to = 0;
  std::string text;
};

const char* const kActivities[] = {
    "Reading the echomail in the Programming area",
    "Downloading ZYPDEMO.ZIP (1.2 MB)",
    "Uploading SUNSET.GIF to the art area",
    "Packing 312 new messages",
    "Playing the space trading game, sector 4711",
    "Writing a reply to the sysop",
    "Browsing the file areas",
    "Chatting in the teleconference",
    "Reading the bulletins",
    "Filling in the new user questionnaire",
    "Looking for a BBS list",
    "Voting in the weekly poll",
};

const char* const kStatusTexts[] = {"Mail Pack", "VaRgO!ZYP", "Offline", "Off. Read", "Door Game"};

const char* const kMessages[] = {
    "Hi there! Up for a game of chess later?",
    "Did you see the new files in the art area?",
    "The sysop says the hub call is at 3am tonight.",
    "Anybody here know how to set up a FOSSIL driver?",
    "Greetings from the other side of the BBS!",
    "Your last post in the programming echo was spot on.",
};

const char* const kReplies[] = {
    "Got your message, thanks!",
    "Ha, good one. Talk to you in the teleconference.",
    "Not now, downloading. Later!",
};

// An empty handle means the caller is shown by name.
struct Extra {
  const char* name;
  const char* handle;
  const char* location;
};
// Callers besides the fixture's users.
const Extra kExtraCallers[] = {
    {"Rita Ramirez", "Pixel", "Hill Valley"},
    {"Tom Turner", "", "Twin Peaks"},
    {"Nina Novak", "Byte Witch", "Castle Rock"},
    {"Omar Osei", "Modem Monk", "Riverdale"},
    {"Lena Lind", "Ansi Queen", "Pawnee"},
};

const uint16_t kSpeeds[] = {2400, 9600, 14400, 19200, 28800, 33600, 0};

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A file in a folder found without regard to letter case; the name as given when missing.
fs::path FindFile(const fs::path& dir, std::string_view name) {
  // With the error code, a folder that cannot be opened gives an empty listing instead of an
  // exception, and the search falls through to the plain name. Callers that create files rely on
  // that fallback path.
  std::error_code ec;
  const std::string wanted = Upper(name);
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (Upper(entry.path().filename().string()) == wanted) return entry.path();
  }
  return dir / std::string(name);
}

// A missing or unreadable file gives an empty string, the same as an empty file.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class Simulator {
 public:
  Simulator(const Options& options, const Timing& timing)
      : options_(options), timing_(timing), random_(options.seed ? *options.seed : std::random_device{}()) {
    const zyp::fixture::BbsFixture bbs = zyp::fixture::DemoBbs();
    layout_ = zyp::fixture::LayoutOf(bbs, options.folder);
    // The pool is not changed after construction, so Arrive can hold pointers into it.
    for (const UserRecord& user : bbs.users) pool_.push_back(user);
    for (const Extra& extra : kExtraCallers) {
      pool_.push_back(zyp::fixture::MakeUser(extra.name, extra.handle, extra.location, 20));
    }
    // Has to follow the layout assignment, since the control file is looked up in the door folder.
    lines_ = ReadLines();
  }

  bool Ready(std::string* error) const {
    if (!fs::is_directory(layout_.semaphore) || !fs::exists(FindFile(layout_.bbs, zyp::kUserOnBbs))) {
      *error = "no fixture BBS in " + options_.folder + " (write one with zyp-fixture <folder> --demo)";
      return false;
    }
    return true;
  }

  void Run() {
    const Clock::time_point start = Clock::now();
    for (int n = 1; n <= lines_; ++n) {
      NodeState& node = nodes_[n];
      node.simulated = options_.doorNodes.count(n) == 0;
      UserOnRecord record = ReadRecord(n);
      // Nodes already occupied in the file are taken over as they are, so their callers can go on
      // and later leave like simulated arrivals.
      node.busy = !record.UserName().empty() && record.Node() != 0;
      node.caller = record.Handle().empty() ? record.UserName() : record.Handle();
      // Each node draws its own first times, which keeps the nodes from acting in step.
      node.nextActivity = start + Between(timing_.activityMin, timing_.activityMax);
      node.nextComeGo = start + Between(timing_.comeGoMin, timing_.comeGoMax);
    }
    Log("simulating nodes " + SimulatedList() + " of " + std::to_string(lines_) + " in " + layout_.root);
    Clock::time_point nextMessage = start + Scaled(timing_.firstMessage);
    size_t doorTurn = 0;

    while (!stopRequested) {
      const Clock::time_point now = Clock::now();
      if (options_.durationSeconds > 0 && now - start >= std::chrono::seconds(options_.durationSeconds)) break;
      for (int n = 1; n <= lines_; ++n) {
        if (nodes_[n].simulated) StepNode(n, now);
      }
      if (now >= nextMessage && !options_.doorNodes.empty()) {
        std::vector<int> doors(options_.doorNodes.begin(), options_.doorNodes.end());
        // Doors take turns in ascending order: with nodes 2 and 5 the targets are 2, 5, 2, 5. The
        // turn advances even when no simulated node is busy and nothing is sent.
        MessageToDoor(doors[doorTurn++ % doors.size()], now);
        // The jitter is 70 to 130 percent of the interval: 45000 gives 31500 to 58500 ms, before
        // the speed is applied.
        nextMessage = now + Between(timing_.messageEvery * 7 / 10, timing_.messageEvery * 13 / 10);
      }
      // Runs after the queueing above, so a message due at once goes out in the same pass.
      DeliverReplies(now);
      std::this_thread::sleep_for(kTick);
    }
    Log("stopped");
  }

 private:
  // LINES of the door's ZYP!.CTL (the table's node count), 7 when not found.
  int ReadLines() const {
    std::istringstream ctl(ReadWhole(FindFile(layout_.door, "ZYP!.CTL")));
    int lines = 7;
    for (std::string line; std::getline(ctl, line);) {
      // Letter case and spaces around the key do not matter: "Lines = 5" gives the key LINES and
      // the value 5. If the key occurs more than once, the last one wins.
      std::string key = Upper(line.substr(0, line.find('=')));
      key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
      // Without the check for an equals sign, npos + 1 would wrap to 0 and the number would be
      // read from the start of the line.
      if (key == "LINES" && line.find('=') != std::string::npos) lines = std::atoi(line.c_str() + line.find('=') + 1);
    }
    // Keeps every node number inside the node table: 25 becomes 10, and an unreadable value, which
    // atoi turns into 0, becomes 1.
    return std::clamp(lines, 1, kMaxNodes);
  }

  // Divides by the speed, so 4000 ms at speed 2 is 2000 ms. The command line check for a speed
  // above 0 rules out a division by zero.
  milliseconds Scaled(int ms) const { return milliseconds(static_cast<int64_t>(ms / options_.speed)); }
  milliseconds Between(int low, int high) {
    // Both ends are included. The distribution requires low <= high, which std::max ensures by
    // collapsing a reversed range to low.
    return Scaled(std::uniform_int_distribution<int>(low, std::max(low, high))(random_));
  }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(random_)];
  }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  std::string SimulatedList() const {
    std::string list;
    for (int n = 1; n <= lines_; ++n) {
      if (options_.doorNodes.count(n) == 0) list += (list.empty() ? "" : ",") + std::to_string(n);
    }
    return list.empty() ? "(none)" : list;
  }

  void Log(const std::string& text) const {
    if (options_.quiet) return;
    std::time_t t = std::time(nullptr);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&t));
    std::printf("[%s] %s\n", stamp, text.c_str());
    // Flushed per line so that the log appears at once even when standard output is a pipe or a
    // file.
    std::fflush(stdout);
  }

  fs::path Sema(std::string_view name) const { return FindFile(layout_.semaphore, name); }

  UserOnRecord ReadRecord(int node) const {
    UserOnRecord record;
    std::ifstream in(FindFile(layout_.bbs, zyp::kUserOnBbs), std::ios::binary);
    // Records lie back to back from node 1 at offset 0, so node 3 starts at two record sizes.
    in.seekg(static_cast<std::streamoff>(node - 1) * UserOnRecord::kSize);
    in.read(reinterpret_cast<char*>(record.bytes.data()), UserOnRecord::kSize);
    // A missing file, or one that ends before this record is complete, reads as a blank record,
    // which counts as an idle node.
    if (in.gcount() != static_cast<std::streamsize>(UserOnRecord::kSize)) return UserOnRecord{};
    return record;
  }

  // Writes one node's record in place; the records of other nodes are not touched.
  void WriteRecord(int node, const UserOnRecord& record) const {
    const fs::path path = FindFile(layout_.bbs, zyp::kUserOnBbs);
    // Opening for both reading and writing keeps the existing contents; output mode alone would
    // truncate the file and lose the other nodes' records.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return;
    file.seekp(0, std::ios::end);
    const std::streamoff at = static_cast<std::streamoff>(node - 1) * UserOnRecord::kSize;
    const UserOnRecord empty;
    // Fills the gap with blank records when the file is too short. With two records present and
    // node 5 to write, nodes 3 and 4 get blank ones first.
    for (std::streamoff size = file.tellp(); size < at; size += UserOnRecord::kSize) {
      file.write(reinterpret_cast<const char*>(empty.bytes.data()), UserOnRecord::kSize);
    }
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(record.bytes.data()), UserOnRecord::kSize);
  }

  void WriteUserDoes(int node, const std::string& text) const {
    std::ofstream out(Sema(zyp::NodeFileName(zyp::NodeFile::kUserDoes, node)), std::ios::binary | std::ios::trunc);
    out << text << "\r\n";
  }

  // Appends one message to a node's file with a single write on a file opened for appending.
  void AppendMessage(int from, int to, const std::string& text) const {
    const std::string bytes = zyp::FormatOnlineMessage(nodes_[from].caller, from, text);
    std::FILE* file = std::fopen(Sema(zyp::NodeFileName(zyp::NodeFile::kMessages, to)).c_str(), "ab");
    if (file == nullptr) return;
    // Asks for a buffer larger than the message so that it need not be flushed in parts. This must
    // come before any other operation on the stream.
    std::setvbuf(file, nullptr, _IOFBF, bytes.size() + 1);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  // Names of the callers on any node now.
  std::set<std::string> OnlineNames() const {
    std::set<std::string> names;
    // Goes through all possible nodes and reads the file again, because callers on the doors'
    // nodes change outside this process.
    for (int n = 1; n <= kMaxNodes; ++n) {
      UserOnRecord record = ReadRecord(n);
      if (!record.UserName().empty()) names.insert(Upper(record.UserName()));
    }
    return names;
  }

  void Arrive(int node) {
    const std::set<std::string> online = OnlineNames();
    std::vector<const UserRecord*> free;
    for (const UserRecord& user : pool_) {
      // Compares names rather than handles, ignoring case, so the same person is not logged on at
      // two nodes.
      if (online.count(Upper(user.Name())) == 0) free.push_back(&user);
    }
    // With everybody online the node stays idle until its next come-and-go time.
    if (free.empty()) return;
    const UserRecord& user = *free[std::uniform_int_distribution<size_t>(0, free.size() - 1)(random_)];
    uint8_t status = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 8)(random_));
    std::string statusText;
    // The draw covers 0 to 8, and 8 stands in for status 255, the one case here that carries its
    // own text. Each of the nine outcomes is equally likely.
    if (status == 8) {
      status = 255;
      statusText = Pick(kStatusTexts);
    }
    UserOnRecord record = zyp::fixture::BusyNode(node, user, Pick(kSpeeds), status, statusText);
    WriteRecord(node, record);
    NodeState& state = nodes_[node];
    state.busy = true;
    state.caller = user.Handle().empty() ? user.Name() : user.Handle();
    const std::string activity = Pick(kActivities);
    WriteUserDoes(node, activity);
    Log("node " + std::to_string(node) + ": " + state.caller + " logs on (" + activity + ")");
  }

  void Leave(int node, const std::string& why) {
    NodeState& state = nodes_[node];
    WriteRecord(node, UserOnRecord{});
    std::error_code ec;
    fs::remove(Sema(zyp::NodeFileName(zyp::NodeFile::kUserDoes, node)), ec);
    // Logged before the caller's name is cleared below.
    Log("node " + std::to_string(node) + ": " + state.caller + " " + why);
    state.busy = false;
    state.caller.clear();
  }

  // Removes every RAXITn.* of a node; true when there was one.
  bool TakeExitSemaphores(int node) const {
    const std::string pattern = zyp::NodeFileName(zyp::NodeFile::kExitPattern, node);
    bool found = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(layout_.semaphore, ec)) {
      if (zyp::DosWildMatch(entry.path().filename().string(), pattern)) {
        found = true;
        fs::remove(entry.path(), ec);
      }
    }
    return found;
  }

  // The sender's node in the first line of a message ("... ^K]496 n:").
  static int SenderNode(const std::string& message) {
    // The marker is five characters long, so the number starts at at + 5 and atoi stops at the
    // colon: "]496 3:" gives 3. Without a marker the result is 0, which StepNode rejects as a
    // sender. When several messages have piled up, only the first one's sender is found.
    const size_t at = message.find("]496 ");
    return at == std::string::npos ? 0 : std::atoi(message.c_str() + at + 5);
  }

  void StepNode(int n, Clock::time_point now) {
    NodeState& node = nodes_[n];
    // The semaphores are taken before busy is tested, so one left for an idle node is removed too
    // and cannot throw out the next caller.
    if (TakeExitSemaphores(n) && node.busy) Leave(n, "was kicked off the system");

    const fs::path message = Sema(zyp::NodeFileName(zyp::NodeFile::kMessages, n));
    // A message for an idle node stays in place, and its waiting time starts only once a caller is
    // there.
    if (node.busy && fs::exists(message)) {
      if (!node.messageSeen) node.messageSeen = now;
      if (now - *node.messageSeen >= Scaled(timing_.takeAfter)) {
        // The file is read and removed as a whole, so messages appended during the wait are taken
        // together and lead to one answer at most.
        const std::string bytes = ReadWhole(message);
        std::error_code ec;
        fs::remove(message, ec);
        node.messageSeen.reset();
        Log("node " + std::to_string(n) + ": " + node.caller + " read a message");
        const int sender = SenderNode(bytes);
        // The range check comes first because the number is read from file text and becomes the
        // target of a reply. A node does not answer itself, and about half of the valid senders
        // get an answer.
        if (sender >= 1 && sender <= kMaxNodes && sender != n && Chance(0.5)) {
          replies_.push_back({now + Between(timing_.replyMin, timing_.replyMax), n, sender, Pick(kReplies)});
        }
      }
    } else {
      node.messageSeen.reset();
    }

    if (node.busy && now >= node.nextActivity) {
      const std::string activity = Pick(kActivities);
      WriteUserDoes(n, activity);
      node.nextActivity = now + Between(timing_.activityMin, timing_.activityMax);
    }
    if (now >= node.nextComeGo) {
      // About five nodes in eight stay busy over time.
      if (node.busy && Chance(kLeaveChance)) {
        Leave(n, "logs off");
      } else if (!node.busy && Chance(kArriveChance)) {
        Arrive(n);
      }
      // Set again whatever the draw decided, so a caller who stays is not asked again on the next
      // pass, and a node just vacated remains empty for at least one more period.
      node.nextComeGo = now + Between(timing_.comeGoMin, timing_.comeGoMax);
    }
  }

  void MessageToDoor(int door, Clock::time_point now) {
    std::vector<int> senders;
    for (int n = 1; n <= lines_; ++n) {
      if (nodes_[n].simulated && nodes_[n].busy) senders.push_back(n);
    }
    if (senders.empty()) return;
    const int from = senders[std::uniform_int_distribution<size_t>(0, senders.size() - 1)(random_)];
    // Queued with the present time instead of written here, so delivery and logging happen in one
    // place.
    replies_.push_back({now, from, door, Pick(kMessages)});
  }

  void DeliverReplies(Clock::time_point now) {
    for (auto it = replies_.begin(); it != replies_.end();) {
      if (it->at > now) {
        ++it;
        continue;
      }
      // The sender may have left since the message was queued; it is then dropped, as an idle node
      // has no caller name to sign it with.
      if (nodes_[it->from].busy) {
        AppendMessage(it->from, it->to, it->text);
        Log("node " + std::to_string(it->from) + ": " + nodes_[it->from].caller + " sends a message to node " +
            std::to_string(it->to));
      }
      // erase returns the following element, so the iterator is advanced here or in the branch
      // above, but not in the loop header.
      it = replies_.erase(it);
    }
  }

  Options options_;
  Timing timing_;
  std::mt19937 random_;
  zyp::fixture::BbsLayout layout_;
  std::vector<UserRecord> pool_;
  int lines_ = 7;
  // One extra element lets node numbers from 1 index the table directly; element 0 is not used.
  NodeState nodes_[kMaxNodes + 1];
  // Holds both answers and unprompted messages to doors, in no time order, so each delivery pass
  // scans all of it.
  std::vector<PendingMessage> replies_;
};

int Usage() {
  std::fprintf(stderr,
               "usage: node-sim <folder> [--door-node N]... [--seed N] [--speed X] [--duration S] [--quiet]\n"
               "  <folder>        a BBS written by zyp-fixture <folder> --demo\n"
               "  --door-node N   a real door runs on node N: it is never simulated, and gets messages\n"
               "  --seed N        the same seed gives the same callers and texts\n"
               "  --speed X       everything happens X times as often (default 1)\n"
               "  --duration S    stop after S seconds (default: at SIGINT or SIGTERM)\n"
               "  --quiet         no log on standard output\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option that needs a value but comes last matches no branch below and ends in the usage
    // text.
    const bool hasValue = i + 1 < argc;
    if (arg == "--door-node" && hasValue) {
      const int node = std::atoi(argv[++i]);
      if (node < 1 || node > kMaxNodes) return Usage();
      options.doorNodes.insert(node);
    } else if (arg == "--seed" && hasValue) {
      options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--speed" && hasValue) {
      options.speed = std::atof(argv[++i]);
      // Written as a negation so that NaN, for which every comparison is false, is rejected along
      // with zero and negative speeds.
      if (!(options.speed > 0)) return Usage();
    } else if (arg == "--duration" && hasValue) {
      options.durationSeconds = std::atoi(argv[++i]);
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (!arg.empty() && arg[0] != '-' && options.folder.empty()) {
      options.folder = arg;
    } else {
      return Usage();
    }
  }
  if (options.folder.empty()) return Usage();

  // Installed before the simulator is built, so a signal during setup is remembered and the main
  // loop then ends before its first pass.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  Simulator simulator(options, Timing{});
  std::string error;
  if (!simulator.Ready(&error)) {
    std::fprintf(stderr, "node-sim: %s\n", error.c_str());
    return 1;
  }
  simulator.Run();
  return 0;
}
