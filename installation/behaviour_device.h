#pragma once
// The behaviour device: 19 devices numbered 2000 to 2018 that the device
// table makes in behaviour mode. They read the tracker pose (MIDI-in state
// 1) or copy the MIDI input devices (state 2), and measure the current
// model's curvature, the activity of the feature devices and the frame rate.
//
// Numbers: 2000 .. 2007 "BE_Feature_0" .. "BE_Feature_7", 2008 "BE_Zoom",
// 2009 "BE_Mutate", 2010 "BE_Reduce", 2011 "BE_Mutate_Permitted", 2012
// "BE_Curved", 2013 "BE_Slider Activity", 2014 "BE_Pulse", 2015
// "BE_Nervous", 2016 "BE_Complexity", 2017 "BE_Frame_Rate", 2018
// "BE_Camera_Rotation". A MIDI copy of device 2000 + k takes the value of
// MIDI input device 3000 + k only when that one changed.
//
// The callbacks remember their previous call (times, feature values);
// creating the device starts them afresh. Times come from the process clock
// and the time of day unless a test sets its own.
#include "devices/device.h"

enum {
    SD_BE_FEATURE_0 = 2000,
    SD_BE_ZOOM = 2008,
    SD_BE_MUTATE = 2009,
    SD_BE_REDUCE = 2010,
    SD_BE_MUTATE_PERMITTED = 2011,
    SD_BE_CURVED = 2012,
    SD_BE_SLIDER_ACTIVITY = 2013,
    SD_BE_PULSE = 2014,
    SD_BE_NERVOUS = 2015,
    SD_BE_COMPLEXITY = 2016,
    SD_BE_FRAME_RATE = 2017,
    SD_BE_CAMERA_ROTATION = 2018,
};

// Makes the 19 devices, and the MIDI input devices in MIDI-in state 2. 0
// after "can't create device %s" (the device table then ends the program).
int SD_behaviour_create();
// The device table's behaviour step before every update: reads the MIDI port.
void SD_behaviour_update();
// Stops the MIDI input in MIDI-in state 2; 1.
int SD_behaviour_exit();
// 1 when one of the feature devices 2000 .. 2007 changed in the last update.
int SD_behaviour_features_changed();
// Sets the changed flag of every behaviour device.
void SD_behaviour_mark_all();

// The clocks the callbacks read: clock(out) as SD_clock gives seconds and
// microseconds, daytime() seconds since midnight. Null: the real ones.
typedef void (*SD_BehaviourClock)(int out[2]);
typedef unsigned (*SD_BehaviourDaytime)();
void SD_behaviour_clock_set(SD_BehaviourClock clock, SD_BehaviourDaytime daytime);

// The behaviour and MIDI hooks of the device table's extension table.
void SD_behaviour_extensions_fill(SD_DeviceExtensions* extensions);
