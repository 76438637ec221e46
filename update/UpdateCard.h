// The update card: a full-size child of the checker's host that dims everything under it and
// shows a centred box with a heading, a text, the release notes or a progress bar, and up to two
// buttons, all chosen by the checker's phase. It calls back only primaryClicked and closeCard.
#pragma once

#include "update/UpdateChecker.h"

namespace talmsamples::update
{

class UpdateChecker::Overlay : public juce::Component
{
public:
    class Bar : public juce::Component, private juce::Timer
    {
    public:
        Bar();
        ~Bar() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        double progress = 0.0;  // 0 to 1, or negative for an unknown amount
        bool animating() const { return isTimerRunning(); }

    private:
        void timerCallback() override;
        double shown = 0.0;
        juce::ProgressBar meter { shown };
    };

    explicit Overlay (UpdateChecker& owner);
    ~Overlay() override;

    /** Rebuilds texts, buttons and layout from the checker's phase. */
    void configure();

    /** Refreshes the progress line and the bar from the checker's figures. */
    void refreshProgress();

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    juce::Rectangle<int> getCardBounds() const { return cardBounds; }

    UpdateChecker& owner;
    juce::Label title, text, status;
    juce::TextEditor notes;
    Bar bar;
    juce::TextButton primary, secondary;

private:
    juce::Rectangle<int> cardBounds;
};

} // namespace talmsamples::update
