// The location bridge is filled in with the GNSS work; the library already
// exists so that the program links against it from the start.
