#pragma once
// Work the player does not wait for (the rolling check of the game's files) must not take the disk
// or the processor from what the player does: the calling thread is lowered for the rest of its
// life, its processor priority and, where the system has one, its disk priority.

void lower_this_thread_priority();
