// Password scrambler for stored passwords and login data: each byte is combined with
// a fixed 15-letter key by exclusive or and written as two lower-case hex digits.
// This is obfuscation, not protection: anyone with the program can reverse it. The
// format is fixed because stored device and state files depend on it. Never trace the
// plain value.
#pragma once

// Writes the scrambled form of password (2 * length + 1 characters) into target.
char* xUtilScramblePassword(char* target, const char* password);
// Reverses xUtilScramblePassword; a single last digit is ignored. target needs
// half the text's length plus one characters.
char* xUtilUnscramblePassword(char* target, const char* text);
