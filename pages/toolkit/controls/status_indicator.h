// The status lamp: a 16 x 16 picture cut from an image strip (bitmap 6208: three columns, lit,
// dark and grey, of circular then square lamps in red, green, yellow and blue, on magenta that is
// drawn transparent), and a flash that shows the lit lamp for a while and then the dark one.
//
//     m_status = ui::AddControl<CStatusIndicator>(this, IDC_STATUS, {});
//     m_status->SetBitmap(resources, 6208);
//     m_status->SetImage(kLampRed, 0, 0);   // circular red, lit
//     m_status->Flash(100);                 // on each ensemble
//
// The lamp is a widget: SetImage and Flash run on the GUI thread. A page that changes it from a
// command its owner may send on another thread registers that command for the GUI thread, so
// the call is posted and the lamp paints on the GUI thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

#include "pages/toolkit/foundation/page_resources.h"
#include "platform/ui/timers.h"

// Rows of the strip (the y of a lamp's cell) and the offset of the square lamps.
inline constexpr int kLampRed = 0;
inline constexpr int kLampGreen = 16;
inline constexpr int kLampYellow = 32;
inline constexpr int kLampBlue = 48;
inline constexpr int kLampSquare = 64;
// Columns of the strip.
inline constexpr int kLampLit = 0;
inline constexpr int kLampDark = 1;
inline constexpr int kLampOff = 2;

class CStatusIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFlashTimer = 2000;
    static constexpr int kCell = 16;  // a lamp's size in the handheld's pixels

    explicit CStatusIndicator(QWidget* parent = nullptr);
    ~CStatusIndicator() override;

    // The image strip by id; 0 when there is no such image (the strip shown stays), else 1.
    int SetBitmap(const velmora::pages::PageResources& resources, uint32_t id);
    // Shows the lamp at row y, column and offset (added to the row), repainted when it changes
    // (a status told again with every ensemble draws nothing). GUI thread.
    void SetImage(int row, int column, int offset);
    // Shows the lit lamp of the current row and offset, and the dark one after period; a flash
    // while one runs starts the period again. GUI thread.
    void Flash(std::chrono::milliseconds period);
    void Flash(int periodMs) { Flash(std::chrono::milliseconds(periodMs)); }
    // For a lamp that stands on a solid colour (0x00BBGGRR) and on nothing else: the lamp fills its
    // window with it under the lamp's picture, so that it looks as on the page while its repaints
    // (a flash on each ensemble, its end) leave the page behind it as it is drawn.
    void SetBackdrop(uint32_t color);

    int m_nRow = 0;
    int m_nColumn = 1;
    int m_nOffset = 0;
    uint32_t m_nTimer = 0;  // kFlashTimer while a flash runs

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Draw(QPainter& painter, int row, int column, int offset);
    void OnTimer();

    // The strip at both densities, its magenta made transparent.
    QImage m_hStrip;
    QImage m_denseStrip;
    std::optional<QColor> m_backdrop;  // what the lamp stands on, when it fills its window itself
    // The last cell drawn, at the size and density it was drawn at: a flash and its end draw one of
    // two cells again and again, so each is cut and scaled from the strip only when it changes.
    struct CellKey {
        int x = -1, y = -1, cell = 0;
        qreal ratio = 0;
        qint64 stripKey = 0;  // the strip's own key: the plain and the dense strip differ in it
        bool operator==(const CellKey&) const = default;
    };
    CellKey m_cellKey;
    QImage m_cellImage;
    CellKey m_otherKey;  // the cell drawn before it (the lit lamp, when the dark one is shown)
    QImage m_otherImage;
    velmora::ui::Timer m_flashTimer;
};
