/*
 * Offers the onboarding dialog at most once per object and records the outcome: saving marks the
 * account document done, skipping stores the time before which it is not offered again.
 */
#include "ui/settings/onboarding_offer.h"

#include "core/account/onboarding_rules.h"

namespace corvale {

void OnboardingOffer::_schedule_ondrel_onboarding() {
    if (_ondrel_onboarding_scheduled)
        return;
    // Set before the check, so an offer that is not due now is not reconsidered later.
    _ondrel_onboarding_scheduled = true;
    const double now = ctx_.now_s ? ctx_.now_s() : 0;
    if (!onboarding_due(ctx_.account(), ctx_.settings(), now) || !ctx_.open_dialog)
        return;
    ctx_.open_dialog(
        300,
        [this] {
            ctx_.account()["memory_onboarding_completed"] = true;
            ctx_.settings()["ondrel_onboarding_deferred_until"] = 0;
            if (ctx_.save_settings)
                ctx_.save_settings();
        },
        [this] {
            const double later = (ctx_.now_s ? ctx_.now_s() : 0) + ONBOARDING_POSTPONE_SECONDS;
            ctx_.settings()["ondrel_onboarding_deferred_until"] = later;
            if (ctx_.save_settings)
                ctx_.save_settings();
        });
}

}  // namespace corvale
