#pragma once
// The main window: a borderless frame with the title strip, the row of feature buttons and the
// content panel in which one feature window at a time is shown.
#include <QList>
#include <QWidget>

#include <utility>

class QIcon;
class QLabel;
class QToolButton;

namespace tandrel {

class AppContext;
class Launcher;
class WindowHub;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

    // Shows a feature window filling Panel1, hiding the one shown before.
    void showFeature(QWidget* window);
    QWidget* currentFeature() const { return m_current; }

    // After a login: the online-service button for the agent code, the frame filling the work
    // area, and the send window in the panel while the marker still stands on its button.
    void showAfterLogin();
    bool loggedIn() const { return m_loggedIn; }

    void setBanner(const QString& text);
    // Maximised (filling the work area) and the normal frame, in turn, as a title bar's double
    // click does.
    void toggleSize();
    void maximise();
    void restore();
    bool isMaximised() const { return m_maximised; }
    // The frame the window has when it is not maximised.
    QRect normalFrame() const { return m_normal; }
    // Keeps the frame (normal place and size, maximised or not) in the settings for the next start.
    void rememberFrame();
    // The close picture and the exit button: keeps the send window's text, then asks. Returns
    // whether the program is ending.
    bool requestExit();
    // "在线客服": the chat program beside the client, when it is there.
    void startChat();
    // The help file from the working folder, with the desktop's handler; where no program opens it,
    // a box says where the guide is.
    void openHelp();
    // "关于": program name, version, build and the libraries with their licences.
    void showAbout();

    // The object name of the button the marker stands on ("Image30"); empty when none.
    QString markedButtonName() const;
    // The object names of the feature bar's buttons as they stand, left to right.
    QStringList shownButtonNames() const;
    void setLauncher(Launcher& launcher) { m_launcher = &launcher; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The feature bar's buttons as they stand, left to right: one Tab stop, arrows move along it.
    QList<QToolButton*> barButtons() const;
    // A button of the row by its object name ("Image30"), shown or not.
    QToolButton* button(const QString& name) const;
    QWidget* Image3 = nullptr; // title strip
    QWidget* Image11 = nullptr; // title strip, right part
    QLabel* Image4 = nullptr; // picture at the left of the title
    QLabel* softname = nullptr; // banner
    QToolButton* btAbout = nullptr; // 关于 (F12 too)
    QToolButton* Image9 = nullptr; // minimise
    QToolButton* Image10 = nullptr; // maximise or restore
    QToolButton* Image7 = nullptr; // close
    QToolButton* Image23 = nullptr; // help
    QToolButton* Image22 = nullptr; // exit
    QToolButton* bt_chat = nullptr; // online service
    QLabel* Image1 = nullptr; // marker under the last used button
    QWidget* Panel1 = nullptr;
    QLabel* storeStatus = nullptr; // under the panel while the store's server cannot be reached

    QToolButton* addFeatureButton(QWidget* row, const QString& name, const QIcon& icon, const QString& caption);
    // The registered windows' buttons, then help, exit and the online service.
    QList<QToolButton*> allBarButtons() const;
    QList<std::pair<QToolButton*, QWidget*>> featureButtons() const;
    QWidget* windowOf(QToolButton* button) const;
    QToolButton* buttonOf(QWidget* window) const;
    void placeMarker();
    Qt::Edges edgesAt(const QPoint& pos) const;
    QRect workArea() const;
    // The frame's style sheet and title pictures in the palette's colours.
    void applyColours();
    void loadFrame();
    // Notes the normal frame, or that a resize took the window out of its maximised state.
    void frameChanged();
    void showMaximised(bool maximised);
    // The feature bar: the button that is its Tab stop, and the arrow keys along it.
    void setBarStop(QToolButton* button);
    bool barKey(QToolButton* button, QKeyEvent* event);
    // The first field a user types into on a page (or its first control), which takes the focus
    // whenever the page is shown.
    static void focusFirstInput(QWidget* window);

    AppContext& m_context;
    WindowHub& m_hub;
    Launcher* m_launcher;
    // The registered windows' buttons in the row, each with its window's id.
    QList<std::pair<QToolButton*, QString>> m_featureButtons;
    QWidget* m_current = nullptr;
    QToolButton* m_marked = nullptr;
    bool m_loggedIn = false;
    bool m_exiting = false;
    bool m_maximised = false;
    bool m_applyingColours = false;
    QRect m_normal;
};

} // namespace tandrel
