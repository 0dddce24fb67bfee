/*
 * Pins the checksum table and the name checksum to known values, then checks one update step
 * against its table formula.
 */
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace zyp {
namespace {

TEST(Crc32Test, TableIsTheReflectedStandardOne) {
  EXPECT_EQ(Crc32TableEntry(0), 0u);
  EXPECT_EQ(Crc32TableEntry(1), 0x77073096u);
  EXPECT_EQ(Crc32TableEntry(128), 0xEDB88320u);
  EXPECT_EQ(Crc32TableEntry(255), 0x2D02EF8Du);
}

TEST(Crc32Test, NameChecksumIsTheComplementOfCrc32OfTheUpperCasedText) {
  // Without input the starting register comes back unchanged: all ones, with no final inversion.
  EXPECT_EQ(NameCrc32(""), 0xFFFFFFFFu);
  EXPECT_EQ(NameCrc32("ABC"), 0x5C7CFCB7u);
  EXPECT_EQ(NameCrc32("abc"), 0x5C7CFCB7u);
  // Standard CRC-32 of "123456789" is CBF43926h.
  EXPECT_EQ(NameCrc32("123456789"), ~0xCBF43926u);
}

TEST(Crc32Test, OnlyTheFirst80CharactersCount) {
  const std::string eighty(80, 'x');
  EXPECT_EQ(NameCrc32(eighty + "tail"), NameCrc32(eighty));
  // The 80th character still counts, so the cut may not come earlier.
  EXPECT_NE(NameCrc32(std::string(79, 'x') + "y"), NameCrc32(eighty));
}

TEST(Crc32Test, CodePageLettersFoldOnlyWhereUpperTextFoldsThem) {
  EXPECT_EQ(NameCrc32("\x81"), NameCrc32("\x9A"));      // ü, Ü
  EXPECT_EQ(NameCrc32("J\xA4o"), NameCrc32("J\xA5O"));  // ñ, Ñ
  EXPECT_NE(NameCrc32("\x86"), NameCrc32("\x8F"));      // å, Å: no upper-case pair
}

TEST(Crc32Test, UpdateStepMatchesTheFormula) {
  EXPECT_EQ(UpdateCrc32(0xFFFFFFFFu, 'A'), 0x00FFFFFFu ^ Crc32TableEntry(0xFF ^ 'A'));
  // The low byte 78h xor 0 picks the entry; the upper three bytes move down by one.
  EXPECT_EQ(UpdateCrc32(0x12345678u, 0x00), 0x00123456u ^ Crc32TableEntry(0x78));
}

}  // namespace
}  // namespace zyp
