#pragma once
// The shared look of every window: tokens, icons, gradients, the accent bar, focus ring,
// tooltip, scrollbar and the control factories.

#include "ui/components/accent_bar.h"
#include "ui/components/focus_ring.h"
#include "ui/components/focused_factories.h"
#include "ui/components/focused_gradients.h"
#include "ui/components/focused_icons.h"
#include "ui/components/focused_scroll.h"
#include "ui/components/focused_tokens.h"
#include "ui/components/focused_widgets.h"
#include "ui/components/tooltip.h"
#include "ui/components/ui_scale.h"
