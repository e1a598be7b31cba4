#pragma once
// What the update run shows, as the window implements it: status line, progress bar, rows of the
// list view and the stop button. Tests implement it with a recorder.
#include <QString>
#include <QStringList>

namespace tandrel::updater {

enum class StatusColor { Normal, Red, Blue };

// Row pictures.
enum RowPicture { PictureWaiting = 0, PictureDownloading = 1, PictureDone = 2, PictureFailed = 3 };

// The cells of a row, in column order: 文件名, 大小, 完成数, 百分比, 状态.
enum RowColumn { ColumnName = 0, ColumnSize, ColumnReceived, ColumnPercent, ColumnState, ColumnCount };

class UpdateView {
public:
    virtual ~UpdateView() = default;
    virtual void showStatus(const QString& text, StatusColor color) = 0;
    virtual void showProgress(qint64 maximum, qint64 position) = 0;
    // Adds the row if it is new, else replaces its cells and picture.
    virtual void showRow(int row, const QStringList& cells, int picture) = 0;
    virtual void setStopEnabled(bool enabled) = 0;
    virtual void closeWindow() = 0;
};

} // namespace tandrel::updater
