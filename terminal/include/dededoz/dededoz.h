/* The dededoz terminal-emulation library: its whole C interface. */
#ifndef DEDEDOZ_H
#define DEDEDOZ_H

#include "dededoz/common.h"
#include "dededoz/formatter.h"
#include "dededoz/grid_ref.h"
#include "dededoz/key_encode.h"
#include "dededoz/kitty_graphics.h"
#include "dededoz/mouse_encode.h"
#include "dededoz/render.h"
#include "dededoz/search.h"
#include "dededoz/selection.h"
#include "dededoz/selection_gesture.h"
#include "dededoz/simd.h"
#include "dededoz/sys.h"
#include "dededoz/terminal.h"

#endif
