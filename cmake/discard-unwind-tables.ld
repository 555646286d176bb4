/* Added to the linker's own script for the shipped 32-bit program
   (INSERT keeps the default layout): the DWARF unwind tables that the
   static C++ run time, winpthreads, libgcc, the MinGW run time and zlib
   bring along (about 62 KB) are dropped. Nothing in the program throws
   or catches and its own code has no tables, so an exception could never
   be unwound past our frames anyway: with or without them a throw ends
   in std::terminate, which aborts.
   crtbegin.o's table stays: it holds the __EH_FRAME_BEGIN__ label that
   start-up hands to the unwinder, and crtend.o's zero word ends the list
   (152 bytes together). */
SECTIONS
{
  /DISCARD/ : { EXCLUDE_FILE (*crtbegin.o *crtend.o) *(.eh_frame .eh_frame$*) }
}
INSERT BEFORE .text;
