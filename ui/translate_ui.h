// The language lookup for the skin's texts.
#pragma once
#include <QString>

#include "base/translate.h"

inline QString TranslateUi(const char* key) { return QString::fromStdString(Translate(key)); }
