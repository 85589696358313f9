// The interrupts that end a run, and the copy in hand that an interrupt removes first.
#pragma once

#include "support/replacement.h"
#include "support/streams.h"

namespace eolkit {

// Interrupts (POSIX SIGINT, SIGTERM, SIGHUP, SIGQUIT; Win32 Ctrl-C, Ctrl-Break, a closed console
// window). A program that makes copies catches them, so that an interrupted run leaves none:
// one that comes while a copy stands ends the run at the next safe point, after the copy has
// been removed, with the status that the interrupt gives.
void catch_interrupts();
// The copy of the file in hand, from just before its creation (expect_copy: nothing may end the
// run between the creation and register_copy) to the delete of its file, after which it is the
// file's only copy and stays.
void expect_copy();
void register_copy(const char* name, Stream* stream);
// The copy's stream is closed; from now on it is known by what was kept of it.
void copy_closed(const KeptFile& kept);
// A failure left the file as it was: removes the copy in hand, if one was made, and forgets it,
// at a safe point.
void drop_copy();
// The file is deleted: the copy is now its only one, and stays.
void forget_copy();
// A safe point: when an interrupt came, removes the registered copy and ends the process as the
// interrupt would. Never between a delete and its rename: that window holds interrupts.
void stop_if_interrupted();

// From the first of these to the second an interrupt does not end the program: one that came
// before the first takes effect there, one that comes in between at the second. A file is never
// left under no name of its own.
void hold_interrupts();
void release_interrupts();

} // namespace eolkit
