// A library named like one of the voice libraries but holding none of its functions.
extern "C" int corvale_stand_in_library() {
    return 0;
}
