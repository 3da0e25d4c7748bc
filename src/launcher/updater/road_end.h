#pragma once
// The one word every road of a changed file ends an attempt with (its patch, its chunks, its whole
// download, a range of any of them), and that the pictures pack's rebuild shares.

#include "common/failure.h"

enum class road_end {
    done,       // the bytes are proven where they belong, and on disk
    try_again,  // the site was busy or a transfer broke off: a later attempt may pass, and goes on
                // from what this one proved
    give_up     // this road cannot bring the bytes; last_failure says why
};

// The word for the failure just noted. try_again is exactly a failure noted as transient, which is
// what the run's retry rule asks again, so a road's word and the rule never disagree.
inline road_end failed_road() {
    return last_failure_transient() ? road_end::try_again : road_end::give_up;
}
