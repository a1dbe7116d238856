#pragma once
// The job pane: one row per background job of the task manager (queued, running, parked or just
// finished) with its state, progress, title, status text, number and interface id.
//
// The pane hears the task manager's events and those of every job it follows through a feed
// (TwkJobFeed.h), which posts cMsgNotify to the pane's window once per batch; the window then takes
// the changed jobs and changes the rows on the user-interface thread: a row appears with the first
// change of a job, its texts follow the job, and it goes once the job finished (101), left its
// task (404) or was taken out of the queue (451). A big batch is handled in parts, so the window
// stays responsive while thousands of pool jobs come and go.
//
// Messages (each answers 0): 32769 a batch is ready; 32799 the frame closes: the pane lets go of
// the task manager and of every job (rows already shown stay); 32780 colours; 32802 font; 32801
// nothing.
//
// Cancel (the context menu or Delete): the chosen jobs are told to cancel; a job still waiting in
// the pool's queue is taken out of it, so it never runs.

#include "libqz/qzSignal.h"
#include "platform/window/wnd.h"
#include "ui/controls/TwkCustomListCtrl.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace twk {

class TwkJobFeed;
class TwkTaskManager;
class TwkXJob;

// The rows of the job pane; row data are the job numbers.
class TwkJobListModel : public QAbstractTableModel {
public:
    static constexpr int kColumns = 6;
    struct Row {
        uint32_t id = 0;
        std::array<QString, kColumns> texts;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row of the job number, or -1.
    int FindRow(uint32_t id) const;
    uint32_t RowId(int row) const;
    const Row* RowAt(int row) const;
    // Appends rows at the end in one insertion.
    void Append(std::vector<Row> rows);
    // Replaces the texts of existing rows; one change notice spans the changed rows.
    void Update(const std::vector<Row>& rows);
    // Removes the rows of these numbers, each run of neighbours in one removal.
    void Remove(const std::vector<uint32_t>& ids);

    // Insertions, removals and change notices so far (what a view redraws for).
    uint64_t ModelChanges() const { return changes_; }

private:
    void Reindex();

    std::vector<Row> rows_;
    std::vector<std::pair<uint32_t, int>> index_;  // sorted by number: number -> row
    uint64_t changes_ = 0;
};

// The list: column 0 shows the state as an image ("running" 103, "wait" 55, "finish" 57 of the
// program's own images); other words and cells are text.
class TwkJobListCtrl : public TwkCustomListCtrl {
    Q_OBJECT

public:
    using TwkCustomListCtrl::TwkCustomListCtrl;
    bool DrawSubItem(QPainter& dc, int row, int column, const QString& text, const QRect& rect) override;
};

class TwkJobPane : public QWidget, public platform::Wnd {
    Q_OBJECT

public:
    static constexpr int kListId = 1;
    // Changed jobs handled per message.
    static constexpr size_t kBatch = 256;
    static constexpr int kCmdCancel = 1;

    // Follows the task manager given (default: the running one; none: no job ever shows).
    explicit TwkJobPane(QWidget* parent = nullptr);
    TwkJobPane(TwkTaskManager* manager, QWidget* parent);
    ~TwkJobPane() override;

    // The state word of a job state: 0 "wait", 1 "running", 2 "suspend", 3 "finish"; else empty.
    static QString StateWord(int32_t state);
    // The texts of a job's row: state, progress, title and status (operation jobs only; others
    // leave them as they were), number as eight upper-case hexadecimal digits, interface id.
    static void FillRow(TwkXJob* job, uint32_t id, TwkJobListModel::Row& row);

    TwkJobListCtrl* List() const { return list_; }
    TwkJobListModel* Model() const { return model_; }
    std::shared_ptr<TwkJobFeed> Feed() const { return feed_; }
    bool IsConnected() const { return manager_ != nullptr; }

    // Handles one batch of changed jobs (cMsgNotify).
    void OnNotify();
    // Cancels the jobs of these rows.
    void CancelRows(const std::vector<int>& rows);
    void OnClose();
    void UpdateColors();
    void UpdateFont();

protected:
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Disconnect();
    std::vector<int> SelectedRows() const;

    TwkJobListCtrl* list_ = nullptr;
    TwkJobListModel* model_ = nullptr;
    std::shared_ptr<TwkJobFeed> feed_;
    TwkTaskManager* manager_ = nullptr;
    libqz::qzSignal::Handle managerConnection_ = nullptr;
};

}  // namespace twk
