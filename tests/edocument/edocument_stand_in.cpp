// The SOAP tests' loopback stand-in (tests/soap), built into this suite as well.
#include "soap/soap_stand_in.cpp"
