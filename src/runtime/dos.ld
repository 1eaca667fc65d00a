/* The layout of KELPIE.EXE: a COM-like image inside an MZ header.
 *
 * Code built with -m16 takes every pointer as an offset in one segment, and
 * its pointers to the stack, to static data, to constants and to the heap
 * are used alike. So code, data, heap and stack share one 64 KiB segment, and
 * CS = DS = ES = SS = the PSP's segment: the PSP sits at offset 0, where the
 * start-up code reads the command tail and the environment's segment
 * directly, and the image follows it at 100h, as in a .COM program. The MZ
 * header says where to start (CS:IP = PSP:100h, through the loader's
 * relocation of FFF0h to the PSP's segment) and how much memory to give: the
 * whole segment and no more, so that what the program runs beside keeps the
 * rest of conventional memory.
 *
 *   0000h  PSP (command tail at 80h)
 *   0100h  code, constants, constructors' table, initialised data
 *          (the file's contents, after its 32-byte header)
 *          zeroed data
 *          heap, up to the stack
 *   FFF0h  top of the stack, which grows down through STACK_SIZE bytes
 *
 * The stack holds main's run state besides the calls (the driver's stream
 * buffers are most of it): KELPIE_STACK_SIZE bytes, which the build sets
 * (--defsym). What the code and data leave of the segment below it is the
 * heap, at least 2 KiB.
 */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = KELPIE_STACK_SIZE;
SEGMENT_END = 0x10000;
__stack_top = 0xFFF0;

SECTIONS
{
  .mz 0 : AT(0)
  {
    SHORT(0x5A4D)                       /* "MZ" */
    SHORT(__file_size % 512)            /* bytes in the last page */
    SHORT((__file_size + 511) / 512)    /* pages of 512 bytes */
    SHORT(0)                            /* relocations */
    SHORT(2)                            /* header paragraphs */
    SHORT(__extra_paragraphs)           /* memory beyond the image: least */
    SHORT(__extra_paragraphs)           /* and most */
    SHORT(0xFFF0)                       /* SS, relative to the image */
    SHORT(__stack_top)                  /* SP */
    SHORT(0)                            /* checksum */
    SHORT(_start)                       /* IP */
    SHORT(0xFFF0)                       /* CS, relative to the image */
    SHORT(0x1C)                         /* relocation table */
    SHORT(0)                            /* overlay */
    LONG(0)                             /* up to 32 bytes */
  }

  .text 0x100 : AT(0x20)
  {
    KEEP(*(.text.dos_entry))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array :
  {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;

  /* Zeroed four bytes at a time by the start-up code. */
  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __heap_start = ALIGN(__bss_end, 4);
  __heap_end = SEGMENT_END - STACK_SIZE;

  /* No destructor runs on DOS, nothing unwinds, and no note is loaded. */
  /DISCARD/ :
  {
    *(.fini_array*) *(.dtors*) *(.eh_frame*) *(.gcc_except_table*)
    *(.note*) *(.comment*) *(.got*) *(.rel.*) *(.interp)
  }
}

__file_size = 0x20 + (__image_end - 0x100);
__extra_paragraphs = (SEGMENT_END - ((__image_end + 15) & ~15)) / 16;

ASSERT(__heap_start + 0x800 <= __heap_end,
       "KELPIE.EXE: code and data leave less than 2 KiB of heap in the segment")
