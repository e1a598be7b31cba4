#pragma once
// The rows of a long number list: a list view whose rows are edited in place with the keys the
// list takes, and whose Delete and Paste keys ask the number-list widget to delete the current line
// or to paste the clipboard's lines. Its rows are laid out in batches, so that a million of them
// never hold the event loop up in one piece.
#include <QListView>
#include <QString>

namespace tandrel {

class NumberRowsView : public QListView {
    Q_OBJECT
public:
    // `keys`: the characters that may be typed (empty: any).
    NumberRowsView(QString keys, QWidget* parent = nullptr);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // True once every row has its place (rows are laid out a batch per turn of the event loop).
    bool laidOut() const;

signals:
    void deleteRequested();
    void pasteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_keys;
    bool m_readOnly = false;
};

} // namespace tandrel
