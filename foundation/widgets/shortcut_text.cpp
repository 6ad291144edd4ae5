#include "foundation/widgets/shortcut_text.h"

#include <array>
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

QString KeyName(Qt::Key Key) {
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        return QString(QChar(char16_t(Key)));
    if (Key >= Qt::Key_F1 && Key < Qt::Key_F1 + FunctionKeys)
        return QStringLiteral("F%1").arg(Key - Qt::Key_F1 + 1);
    for (const auto& [key, name] : NamedKeys())
        if (key == Key)
            return QString::fromLatin1(name);
    return {};
}

Qt::Key KeyOf(const QString& Name) {
    if (Name.size() == 1) {
        const QChar c = Name.at(0).toUpper();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return Qt::Key(c.unicode());
    }
    if (Name.size() >= 2 && Name.at(0).toUpper() == u'F') {
        bool ok = false;
        const int n = Name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= FunctionKeys && Name.mid(1) == QString::number(n))
            return Qt::Key(Qt::Key_F1 + n - 1);
    }
    for (const auto& [key, name] : NamedKeys())
        if (Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return key;
    return Qt::Key_unknown;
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
    const Qt::Key key = KeyOf(rest);
    if (key == Qt::Key_unknown)
        return {};
    return QKeySequence(QKeyCombination(modifiers, key));
}

QString ShortCutToText(const QKeySequence& ShortCut) {
    if (ShortCut.isEmpty())
        return {};
    const QKeyCombination combination = ShortCut[0];
    const QString name = KeyName(combination.key());
    if (name.isEmpty())
        return {};
    QString text;
    for (const auto& [modifier, prefix] : Modifiers())
        if (combination.keyboardModifiers() & modifier)
            text += QLatin1String(prefix);
    return text + name;
}
