#pragma once
// The main window: title strip, the row of feature buttons and the content panel in which one
// feature window at a time is shown.
#include <QWidget>

namespace tandrel {

class AppContext;
class WindowHub;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

    // Shows a feature window filling Panel1, hiding the one shown before.
    void showFeature(QWidget* window);
    QWidget* currentFeature() const { return m_current; }

    QWidget* Panel1 = nullptr;

private:
    AppContext& m_context;
    WindowHub& m_hub;
    QWidget* m_current = nullptr;
};

} // namespace tandrel
