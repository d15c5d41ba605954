/* Symbol naming for the embedded-data assembler files: 32-bit Windows prefixes C symbols
   with an underscore, and a pointer-sized word differs between the two builds. */
#if defined (__i386__)
 #define SYM(x) _##x
 #define PTR .long
#else
 #define SYM(x) x
 #define PTR .quad
#endif
