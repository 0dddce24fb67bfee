// Language prompts and pause prompts: numbered texts from the caller's language
// prompt file (named in LANGUAGE.RA), and the pause line that waits for Enter,
// animated from PROMPTS\PROMPT.n for ANSI callers, else the language's prompt 258.
#pragma once

#include <cstdint>
#include <string>

namespace zyp {

// Prompt n, preceded by "@X" and its colour in two hexadecimal digits (no
// prefix for colour 0); empty when the file cannot be opened or n is not in it.
std::string GetPrompt(uint16_t n);
// Prompt n without its colour prefix, for texts shown in a field.
std::string GetPromptText(uint16_t n);
// Shows a pause line and returns when Enter is pressed at either end. With
// `random` a prompt file between first and last is drawn at random.
void PausePrompt(uint8_t first, bool random, uint8_t last);
// Forgets the random generator's seed (start-up and tests).
void ResetPrompts();

}  // namespace zyp
