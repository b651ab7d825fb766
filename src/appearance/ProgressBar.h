#pragma once

#include <QTimer>
#include <QWidget>

namespace corvane {

enum class TUbuntuProgressColorSets { csOriginal, csBlue, csRed };
enum class TUbuntuProgressMode { pmNormal, pmMarquee };
enum class TMarqueeMode { mmToLeft, mmToRight };
enum class TMarqueeSpeed { msSlow, msMedium, msFast };

// A progress bar drawn in the program's own rounded, divided style, with a marquee mode for work
// whose length is unknown.
class TUbuntuProgress : public QWidget
{
    Q_OBJECT

public:
    explicit TUbuntuProgress(QWidget *parent = nullptr);

    TUbuntuProgressColorSets ColorSet() const { return m_colorSet; }
    void SetColorSet(TUbuntuProgressColorSets set);
    bool ProgressDividers = true;
    bool BackgroundDividers = true;
    int MarqueeWidth() const { return m_marqueeWidth; }
    void SetMarqueeWidth(int width); // above 0 and below the width minus 3
    int Max() const { return m_max; }
    void SetMax(int max); // above 0; pulls the position down to it
    TUbuntuProgressMode Mode() const { return m_mode; }
    void SetMode(TUbuntuProgressMode mode);
    int Position() const { return m_position; }
    void SetPosition(int position); // 0 to Max
    bool Shadow() const { return m_shadow; }
    void SetShadow(bool shadow);
    TMarqueeSpeed Speed() const { return m_speed; }
    void SetSpeed(TMarqueeSpeed speed);
    int Step() const { return m_step; }
    void SetStep(int step); // 1 to Max
    TMarqueeMode MarqueeMode = TMarqueeMode::mmToRight;

    // Normal mode only: adds Step, wrapping to 0 above Max.
    void StepIt();
    int TimerInterval() const { return m_timer.interval(); }
    bool MarqueeRunning() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    int barHeight() const { return m_shadow ? 19 : 18; }

    TUbuntuProgressColorSets m_colorSet = TUbuntuProgressColorSets::csOriginal;
    int m_marqueeWidth = 30;
    int m_max = 100;
    TUbuntuProgressMode m_mode = TUbuntuProgressMode::pmNormal;
    int m_position = 50;
    bool m_shadow = true;
    TMarqueeSpeed m_speed = TMarqueeSpeed::msMedium;
    int m_step = 1;
    int m_marqueePos = 0;
    QTimer m_timer;
};

} // namespace corvane
