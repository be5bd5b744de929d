#pragma once

#include <QList>
#include <QWidget>

#include <span>

namespace tonkelo {

// Low strip that draws the latest audio block as a violet line on a dark plate.
class WaveformWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype MAX_POINTS = 512;

    explicit WaveformWidget(QWidget* parent = nullptr);

    void set_data(std::span<const float> block);
    void set_data(const QList<float>& block);

    // The samples currently shown, after subsampling.
    const QList<float>& points() const { return _data; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<float> _data = QList<float>(MAX_POINTS, 0.0f);
};

} // namespace tonkelo
