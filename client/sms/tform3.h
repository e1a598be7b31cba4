#pragma once
// The send-SMS window. Other windows reach it through the hub: the shell fills its text and
// notices, the address book and records append numbers.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

    // The message text box `txt`.
    QString messageText() const;
    void setMessageText(const QString& text);
    // The notice box `info`.
    void appendNotice(const QString& text);
    void clearNotices();

signals:
    // Emitted each time the window is shown (the shell then loads the notices).
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppContext& m_context;
    WindowHub& m_hub;
    QString m_text;
    QString m_notices;
};

} // namespace tandrel
