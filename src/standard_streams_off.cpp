// The tool writes through the console of platform/, never through the C++
// runtime's standard streams; their set-up before main (the locale tables
// of both character types, which a static library's objects that include
// <iostream> would ask for) is linked to these empty functions instead
// (src/CMakeLists.txt), and a use of std::cout or its kin fails the link.
extern "C" {
void __wrap__ZNSt8ios_base4InitC1Ev(void* /*init*/) {}
void __wrap__ZNSt8ios_base4InitD1Ev(void* /*init*/) {}
}
