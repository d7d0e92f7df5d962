#pragma once
// Whether and when "Meet Ondrel" is offered: at most once per run, only to an account whose
// document says the onboarding is not done, and not before a postponement ends. Skipping
// postpones it seven days, kept in the settings so it holds across restarts.

#include <functional>

#include "core/app/config.h"

namespace corvale {

struct OnboardingOfferContext {
    std::function<json&()> settings;
    std::function<void()> save_settings;
    std::function<json&()> account;
    std::function<double()> now_s;  // seconds since the Unix epoch
    // Opens the dialog after `delay_ms` with the two callbacks.
    std::function<void(int delay_ms, std::function<void()> on_saved, std::function<void()> on_skip)>
        open_dialog;
};

class OnboardingOffer {
  public:
    explicit OnboardingOffer(OnboardingOfferContext context) : ctx_(std::move(context)) {}

    void _schedule_ondrel_onboarding();
    bool considered() const { return _ondrel_onboarding_scheduled; }

  private:
    OnboardingOfferContext ctx_;
    bool _ondrel_onboarding_scheduled = false;
};

}  // namespace corvale
