#pragma once
// The windows of the client and the buttons of the main window's row, as each feature (and the
// shell, for its own windows) registers them. The hub creates the windows in their order and shows
// each the way its registration says; the main window builds its row from the registered buttons.
// registerFeatureWindows() (made from client/features.list) calls every feature's registration.
#include "client/core/handover.h"

#include <QColor>
#include <QIcon>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace tandrel {

class AppContext;

// A button of the main window's row, which shows its window in the panel.
struct FeatureButton {
    QString name; // the object name ("Image30")
    QString caption; // its text and accessible name
    std::function<QIcon(int size)> icon;
    int place = 0; // left to right, lowest first
    QKeySequence shortcut; // empty for none; the tool tip shows it
};

struct FeatureWindow {
    enum class Shown {
        Panel, // fills the main window's panel
        Modal, // a window of its own over the one it belongs to, modal
        Centred, // a window of its own, centred over the one it belongs to when it comes up
        Window, // a window of its own, where it is
    };
    QString id; // unique
    // Creation order, lowest first (the login window first: its creation prepares the database).
    int order = 0;
    // The hand-over's name for it, when other windows send the user there.
    std::optional<Feature> feature;
    Shown shown = Shown::Panel;
    std::function<QWidget*(AppContext&, HandOver&)> create;
    std::optional<FeatureButton> button;
    // After a login with a password, before the main window shows.
    std::function<void(QWidget* window, AppContext& context)> loggedIn;
    // When the user asks to leave, before the question (whatever the answer).
    std::function<void(QWidget* window, AppContext& context)> leaving;
};

class FeatureRegistry {
public:
    // A window registered again (by id) replaces the earlier one.
    void add(FeatureWindow window);
    // In creation order.
    std::vector<FeatureWindow> windows() const;
    // The windows with a button, by its place.
    std::vector<FeatureWindow> buttons() const;
    const FeatureWindow* find(const QString& id) const;
    const FeatureWindow* find(Feature feature) const;

private:
    std::vector<FeatureWindow> m_windows;
};

// Registers every feature's windows. Defined from client/features.list in tandrel_features_ui.
void registerFeatureWindows(FeatureRegistry& registry);

// The picture of a feature's button: a rounded tile in `colour` with a white glyph that `draw`
// paints into a 100 by 100 box, with a pen already set.
QIcon featureTile(const QColor& colour, const std::function<void(QPainter&)>& draw, int size);

} // namespace tandrel
