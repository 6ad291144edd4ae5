#include "foundation/widgets/shortcut_text.h"

#include <QList>
#include <array>
#include <optional>
#include <utility>

namespace {

// Keys with a name of their own; letters, digits and function keys are spelt as they are.
const std::array<std::pair<Qt::Key, const char*>, 16>& NamedKeys() {
    static const std::array<std::pair<Qt::Key, const char*>, 16> keys{{
        {Qt::Key_Backspace, "BkSp"},
        {Qt::Key_Tab, "Tab"},
        {Qt::Key_Return, "Enter"},
        {Qt::Key_Escape, "Esc"},
        {Qt::Key_Space, "Space"},
        {Qt::Key_PageUp, "PgUp"},
        {Qt::Key_PageDown, "PgDn"},
        {Qt::Key_End, "End"},
        {Qt::Key_Home, "Home"},
        {Qt::Key_Left, "Left"},
        {Qt::Key_Up, "Up"},
        {Qt::Key_Right, "Right"},
        {Qt::Key_Down, "Down"},
        {Qt::Key_Insert, "Ins"},
        {Qt::Key_Delete, "Del"},
        {Qt::Key_Enter, "Enter"}, // the keypad's Enter reads back as the main one
    }};
    return keys;
}

constexpr int FunctionKeys = 24;

const std::array<std::pair<Qt::KeyboardModifier, const char*>, 3>& Modifiers() {
    static const std::array<std::pair<Qt::KeyboardModifier, const char*>, 3> modifiers{{
        {Qt::ShiftModifier, "Shift+"},
        {Qt::ControlModifier, "Ctrl+"},
        {Qt::AltModifier, "Alt+"},
    }};
    return modifiers;
}

// The keypad's keys, written "Num " and their sign; Qt tells them by the keypad modifier.
const std::array<std::pair<Qt::Key, const char*>, 17>& KeypadKeys() {
    static const std::array<std::pair<Qt::Key, const char*>, 17> keys{{
        {Qt::Key_0, "0"},        {Qt::Key_1, "1"},        {Qt::Key_2, "2"},     {Qt::Key_3, "3"},
        {Qt::Key_4, "4"},        {Qt::Key_5, "5"},        {Qt::Key_6, "6"},     {Qt::Key_7, "7"},
        {Qt::Key_8, "8"},        {Qt::Key_9, "9"},        {Qt::Key_Asterisk, "*"}, {Qt::Key_Plus, "+"},
        {Qt::Key_Minus, "-"},    {Qt::Key_Slash, "/"},    {Qt::Key_Period, "."}, {Qt::Key_Delete, "Del"},
        {Qt::Key_Enter, "Enter"},
    }};
    return keys;
}

const QLatin1String KeypadPrefix("Num ");

// A key that types one character is named by it: any letter (the Turkish ones too), digit or sign.
bool IsCharacterKey(Qt::Key Key) {
    return Key > Qt::Key_Space && Key < Qt::Key_Escape && QChar::isPrint(char32_t(Key));
}

QString KeyName(QKeyCombination Combination) {
    const Qt::Key key = Combination.key();
    if (Combination.keyboardModifiers() & Qt::KeypadModifier)
        for (const auto& [k, name] : KeypadKeys())
            if (k == key)
                return KeypadPrefix + QLatin1String(name);
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeys)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    for (const auto& [k, name] : NamedKeys())
        if (k == key)
            return QString::fromLatin1(name);
    if (IsCharacterKey(key))
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1);
    return {};
}

// The key the name stands for, with the keypad modifier for a keypad key; nullopt for no key.
std::optional<QKeyCombination> KeyOf(const QString& Name) {
    if (Name.startsWith(KeypadPrefix, Qt::CaseInsensitive)) {
        const QString sign = Name.mid(KeypadPrefix.size());
        for (const auto& [key, name] : KeypadKeys())
            if (sign.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return QKeyCombination(Qt::KeypadModifier, key);
        return std::nullopt;
    }
    if (Name.size() >= 2 && Name.at(0).toUpper() == u'F') {
        bool ok = false;
        const int n = Name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= FunctionKeys && Name.mid(1) == QString::number(n))
            return QKeyCombination(Qt::Key(Qt::Key_F1 + n - 1));
    }
    for (const auto& [key, name] : NamedKeys())
        if (Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QKeyCombination(key);
    const QList<uint> characters = Name.toUcs4();
    if (characters.size() != 1)
        return std::nullopt;
    // Qt names a character key by its upper case outside any locale, so the Turkish keyboard's "i" and
    // "ı" keys both arrive as I: "İ" is that key too.
    const char32_t c = characters[0] == 0x130 ? U'I' : QChar::toUpper(char32_t(characters[0]));
    if (!IsCharacterKey(Qt::Key(c)))
        return std::nullopt;
    return QKeyCombination(Qt::Key(c));
}

} // namespace

QKeySequence TextToShortCut(const QString& Text) {
    QString rest = Text;
    Qt::KeyboardModifiers modifiers;
    for (bool found = true; found;) {
        found = false;
        for (const auto& [modifier, prefix] : Modifiers()) {
            const QLatin1String p(prefix);
            if (rest.size() > p.size() && rest.startsWith(p, Qt::CaseInsensitive)) {
                modifiers |= modifier;
                rest = rest.mid(p.size());
                found = true;
            }
        }
    }
    const auto key = KeyOf(rest);
    if (!key)
        return {};
    return QKeySequence(QKeyCombination(modifiers | key->keyboardModifiers(), key->key()));
}

QString ShortCutToText(const QKeySequence& ShortCut) {
    if (ShortCut.isEmpty())
        return {};
    const QKeyCombination combination = ShortCut[0];
    const QString name = KeyName(combination);
    if (name.isEmpty())
        return {};
    QString text;
    for (const auto& [modifier, prefix] : Modifiers())
        if (combination.keyboardModifiers() & modifier)
            text += QLatin1String(prefix);
    return text + name;
}
