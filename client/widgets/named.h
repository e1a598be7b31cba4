#pragma once
// Named controls: every control a window creates carries the system's control name (`txt`, `mob`,
// `btsend`) as its objectName and as its accessible description, and the words a user sees as its
// accessible name (a button's caption, or for a field the label that stands beside it), so that a
// screen reader announces it and tests and scripts find it.
//
//   btsend = named(new QPushButton(QStringLiteral("发送短信(&G)"), this), "btsend");   // name "发送短信"
//   txt = named(new QPlainTextEdit(this), "txt", QStringLiteral("短信内容"));
//   uid = labelled(new QLineEdit(this), "uid", label);   // the label becomes its buddy and its name
//
// describeControls(window) is the safety net the hub runs over each window it creates: a control
// with a name but no description gets its name as description.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <type_traits>

namespace tandrel {

// The words of a caption without its decorations: "发送短信(&G)" -> "发送短信",
// " [ 刷新余额 ]" -> "刷新余额", "帐号：" -> "帐号", "&R注 册" -> "R注 册" (mnemonic marks go).
inline QString plainCaption(QString caption)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    caption.remove(mnemonic);
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.startsWith(QLatin1Char('[')) && caption.endsWith(QLatin1Char(']')))
        caption = caption.mid(1, caption.size() - 2).trimmed();
    while (caption.endsWith(QChar(0xFF1A)) || caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.trimmed();
}

// Names a control (any object; a widget also gets its accessible texts). Without a caption a button
// speaks its own text, a group box its title.
template <typename T> T* named(T* control, const QString& name, const QString& caption = QString())
{
    control->setObjectName(name);
    if constexpr (!std::is_base_of_v<QWidget, T>) {
        return control; // a timer or another object: a name is all it has
    } else {
        control->setAccessibleDescription(name);
        QString spoken = caption;
        if (spoken.isEmpty()) {
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                spoken = button->text().isEmpty() ? button->toolTip() : button->text();
            else if (auto* group = qobject_cast<QGroupBox*>(control))
                spoken = group->title();
            else
                spoken = control->toolTip();
        }
        spoken = plainCaption(spoken);
        if (!spoken.isEmpty())
            control->setAccessibleName(spoken);
        return control;
    }
}

template <typename T> T* named(T* control, const char* name, const QString& caption = QString())
{
    return named(control, QString::fromLatin1(name), caption);
}

// Names a field after the label beside it; the label's mnemonic (if any) then moves focus to it.
template <typename T> T* labelled(T* control, const char* name, QLabel* label)
{
    label->setBuddy(control);
    return named(control, name, label->text());
}

// A read-only one-line field that shows a count or a figure: it can be clicked into and copied from,
// and Tab passes it by.
inline QLineEdit* counter(QLineEdit* field)
{
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

// The words that stand beside a field in its window: a label whose buddy it is, its label in a form
// layout, the label just before it in its layout, or the title of the group box around it.
QString captionBeside(QWidget* field);

// The safety net: every control of a window that has a name gets it as its description, and a field
// or list without a spoken name takes the words that stand beside it.
void describeControls(QWidget* window);

} // namespace tandrel
