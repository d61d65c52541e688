#pragma once

#include "crypto/CBlowfishContext.h"
#include "clib/CDesContext.h"

// Texts enciphered into upper-case hexadecimal and back. The plain text is zero-padded to
// the next multiple of the block size above its length, so at least one NUL is enciphered.
// Every FALSE result leaves out as the empty text (when out has room for one).
bool DesEncryptHexText(const char* text, char* out, int outSize, CDesContext& context);
bool DesDecryptHexText(const char* hexText, char* out, int outSize, CDesContext& context);
bool DesEncryptHexTextWithKey(const char* text, char* out, int outSize, const char* keyText, int mode);
bool DesDecryptHexTextWithKey(const char* hexText, char* out, int outSize, const char* keyText, int mode);

bool BlowfishEncryptHexText(const char* text, char* out, int outSize, const CBlowfishContext& context);
bool BlowfishDecryptHexText(const char* hexText, char* out, int outSize, const CBlowfishContext& context);
bool BlowfishEncryptHexTextWithKey(const char* text, char* out, int outSize, const char* keyText);
bool BlowfishDecryptHexTextWithKey(const char* hexText, char* out, int outSize, const char* keyText);
