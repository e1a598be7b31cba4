#pragma once
// The sixteen windows of the client, created once in a fixed order and shown and hidden for the
// rest of the run. Windows that feed each other reach their targets through the hub.
#include <QList>
#include <QWidget>

namespace tandrel {

class AppContext;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;
class TForm9;
class TForm10;
class TForm11;
class TForm12;
class TForm13;
class TForm14;
class Tf_fax;
class TFAX_log;

class WindowHub {
public:
    explicit WindowHub(AppContext& context);
    ~WindowHub();

    WindowHub(const WindowHub&) = delete;
    WindowHub& operator=(const WindowHub&) = delete;

    // Creates every window, login window first (its creation prepares the database).
    void createAll();

    AppContext& context() { return m_context; }
    // The windows in creation order.
    const QList<QWidget*>& windows() const { return m_windows; }

    // Shows a feature window filling the main window's content panel.
    void showFeature(QWidget* window);

    // Empties the send window's notice box and loads the service's notices into it in the
    // background (each time the send window is shown, and from its refresh link).
    void loadNotices();

    TForm1* form1 = nullptr; // login
    TForm2* form2 = nullptr; // main window
    TForm3* form3 = nullptr; // send SMS
    TForm5* form5 = nullptr; // phrases
    TForm6* form6 = nullptr; // replies
    TForm7* form7 = nullptr; // maintenance
    TForm4* form4 = nullptr; // address book
    TForm8* form8 = nullptr; // send records
    TForm9* form9 = nullptr; // number import
    TForm10* form10 = nullptr; // add phrase
    TForm11* form11 = nullptr; // registration
    Tf_fax* f_fax = nullptr; // fax
    TFAX_log* fax_log = nullptr; // fax progress
    TForm12* form12 = nullptr; // voice
    TForm13* form13 = nullptr; // call progress
    TForm14* form14 = nullptr; // MMS

private:
    template <typename T> T* create();

    AppContext& m_context;
    QList<QWidget*> m_windows;
};

} // namespace tandrel
