// The skin's own message box (a skin image that cannot be loaded). The
// program routes it through the dialog's message function; tests record it.
#pragma once
#include <QString>
#include <functional>

using SkinMessageHandler = std::function<void(const QString& caption, const QString& text)>;

// Replaces the handler; an empty one restores the default warning box.
void SetSkinMessageHandler(SkinMessageHandler handler);
// A warning box without owner, with an OK button.
void ShowSkinMessage(const QString& caption, const QString& text);
