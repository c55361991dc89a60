// Our DirectShow framework in one include.
#pragma once

#include "framework/am_thread.h"
#include "framework/base_filter.h"
#include "framework/base_pin.h"
#include "framework/critsec.h"
#include "framework/enumerators.h"
#include "framework/input_pin.h"
#include "framework/media_type.h"
#include "framework/mem_allocator.h"
#include "framework/output_pin.h"
#include "framework/pos_pass_thru.h"
#include "framework/trans_in_place.h"
#include "framework/unknown.h"
