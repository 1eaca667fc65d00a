#!/usr/bin/python3
"""Counts the instructions of one run of a DOS program, by function.

    profile.py [--symbols PROGRAM.ELF] [--top N] [--env NAME=VALUE]...
               DRIVE_C PROGRAM ARGUMENT...

PROGRAM (an MZ .EXE or a .COM) runs once in a real-mode 386 (unicorn) over
a small model of DOS of our own: the int 21h functions that KELPIE.EXE and
the floor program call, with the folder DRIVE_C as drive C: (its current
directory the root) and names matched in any case; its environment holds
PATH, COMSPEC and each --env string. A sync (a commit or a disk reset)
does nothing, as a file of the model's is always on the host's disk. This is a meter, not a
test of DOS: what the model answers is what DOSBox answers on a good run.

A repeated string instruction counts once for each byte or word it moves,
as DOSBox counts its cycles, so the total is what a run costs under
DOSBox's "cycles=fixed". With the program's ELF (build-dos/KELPIE.ELF) the
count is split by function: each function's own instructions, and the
instructions of the calls that it makes (inclusive).
"""

import argparse
import bisect
import collections
import fnmatch
import os
import struct
import subprocess
import sys

from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR
from unicorn.x86_const import (UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX,
                               UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI,
                               UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES,
                               UC_X86_REG_SS, UC_X86_REG_SP, UC_X86_REG_ESP,
                               UC_X86_REG_EFLAGS)

PSP = 0x1000          # the program's segment
ENVIRONMENT = 0x0F00  # the environment's segment, its control block below
STUB = 0x500          # a far jump to the entry point: unicorn starts there
CARRY = 1

ERROR_FILE_NOT_FOUND = 2
ERROR_PATH_NOT_FOUND = 3
ERROR_INVALID_FUNCTION = 1
ERROR_NO_MORE_FILES = 18
ERROR_FILE_EXISTS = 80


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--symbols', help='the program as an ELF file')
    parser.add_argument('--top', type=int, default=25,
                        help='how many functions to list (25)')
    parser.add_argument('--env', action='append', default=[],
                        help='a string of the environment, NAME=VALUE')
    parser.add_argument('drive_c')
    parser.add_argument('program')
    parser.add_argument('arguments', nargs='*')
    return parser.parse_args()


class Symbols:
    """The functions of the ELF by address (offsets in the program's
    segment, as the DOS build links them)."""

    def __init__(self, elf):
        self.starts, self.names = [], []
        if elf is None:
            return
        listing = subprocess.run(['nm', '-n', '-C', elf], check=True,
                                 capture_output=True, text=True).stdout
        for line in listing.splitlines():
            parts = line.split(' ', 2)
            if len(parts) == 3 and parts[1] in 'tTwW':
                self.starts.append(int(parts[0], 16))
                self.names.append(parts[2])
        self.by_start = dict(zip(self.starts, self.names))

    def function_at(self, offset):
        i = bisect.bisect_right(self.starts, offset) - 1
        return self.names[i] if i >= 0 else '(no symbol)'


class Dos:
    """Int 21h over a host folder, for one process."""

    def __init__(self, cpu, drive_c):
        self.cpu, self.drive_c = cpu, drive_c
        self.files = {0: 'console', 1: 'console', 2: 'console'}
        self.output = {1: bytearray(), 2: bytearray()}
        self.dta = PSP * 16 + 0x80
        self.found = []
        self.exit_code = None

    # Registers and memory.
    def reg(self, r):
        return self.cpu.reg_read(r)

    def address(self, r, segment=PSP):
        return segment * 16 + self.cpu.reg_read(r)

    def text_at(self, linear):
        data = bytearray()
        while (b := self.cpu.mem_read(linear + len(data), 1)[0]) != 0:
            data.append(b)
        return data.decode('latin-1')

    def answer(self, ax=None, error=None, **registers):
        if error is not None:
            ax = error
        if ax is not None:
            self.cpu.reg_write(UC_X86_REG_AX, ax & 0xFFFF)
        names = {'bx': UC_X86_REG_BX, 'cx': UC_X86_REG_CX,
                 'dx': UC_X86_REG_DX}
        for name, value in registers.items():
            self.cpu.reg_write(names[name], value & 0xFFFF)
        flags = self.cpu.reg_read(UC_X86_REG_EFLAGS)
        flags = flags | CARRY if error is not None else flags & ~CARRY
        self.cpu.reg_write(UC_X86_REG_EFLAGS, flags)

    # Names: "C:\DATA\USERFILE.DAT", "DATA\USERFILE.DAT" or "\DATA\...".
    def host_path(self, name):
        name = name.replace('/', '\\')
        if len(name) >= 2 and name[1] == ':':
            name = name[2:]
        path = self.drive_c
        for part in name.split('\\'):
            if part in ('', '.'):
                continue
            if os.path.isdir(path):
                by_upper = {n.upper(): n for n in os.listdir(path)}
                part = by_upper.get(part.upper(), part)
            path = os.path.join(path, part)
        return path

    def handle_of(self, file):
        handle = 5
        while handle in self.files:
            handle += 1
        self.files[handle] = file
        return handle

    def call(self):
        ax = self.reg(UC_X86_REG_AX)
        function, al = ax >> 8, ax & 0xFF
        bx, cx, dx = (self.reg(UC_X86_REG_BX), self.reg(UC_X86_REG_CX),
                      self.reg(UC_X86_REG_DX))
        if function in (0x25, 0x49, 0x4A):  # vectors and memory: granted
            self.answer()
        elif function == 0x19:  # current drive: C
            self.answer((ax & 0xFF00) | 2)
        elif function == 0x1A:
            self.dta = self.address(UC_X86_REG_DX)
            self.answer()
        elif function == 0x2C:  # the time
            self.answer(cx=0x0C00, dx=0)
        elif function == 0x30:
            self.answer(0x0005)
        elif function == 0x47:  # current directory: the root
            self.cpu.mem_write(self.address(UC_X86_REG_SI), b'\0')
            self.answer(0x0100)
        elif function in (0x3C, 0x3D, 0x5B):
            path = self.host_path(self.text_at(self.address(UC_X86_REG_DX)))
            if function == 0x3D:
                if not os.path.isfile(path):
                    return self.answer(error=ERROR_FILE_NOT_FOUND)
                mode = 'rb' if al & 3 == 0 else 'r+b'
                self.answer(self.handle_of(open(path, mode)))
            elif function == 0x5B and os.path.exists(path):
                self.answer(error=ERROR_FILE_EXISTS)
            else:
                self.answer(self.handle_of(open(path, 'w+b')))
        elif function == 0x3E:
            file = self.files.pop(bx, None)
            if hasattr(file, 'close'):
                file.close()
            self.answer()
        elif function == 0x3F:
            file = self.files.get(bx)
            data = file.read(cx) if hasattr(file, 'read') else b''
            self.cpu.mem_write(self.address(UC_X86_REG_DX), data)
            self.answer(len(data))
        elif function == 0x40:
            file = self.files.get(bx)
            data = bytes(self.cpu.mem_read(self.address(UC_X86_REG_DX), cx))
            if file == 'console':
                self.output.setdefault(bx, bytearray()).extend(data)
            elif cx == 0:
                file.truncate()
            else:
                file.write(data)
            self.answer(cx)
        elif function == 0x41:
            path = self.host_path(self.text_at(self.address(UC_X86_REG_DX)))
            if not os.path.exists(path):
                return self.answer(error=ERROR_FILE_NOT_FOUND)
            os.unlink(path)
            self.answer()
        elif function == 0x42:
            offset = cx << 16 | dx
            if offset & 0x80000000:
                offset -= 1 << 32
            position = self.files[bx].seek(offset, al)
            self.answer(position, dx=position >> 16)
        elif function == 0x44 and al == 0:  # device information
            console = self.files.get(bx) == 'console'
            self.answer(0, dx=0x80D3 if console else 0x0002)
        elif function == 0x45:
            self.answer(self.handle_of(self.files[bx]))
        elif function == 0x56:  # rename DS:DX to ES:DI
            old = self.host_path(self.text_at(self.address(UC_X86_REG_DX)))
            new = self.host_path(self.text_at(self.address(UC_X86_REG_DI)))
            if not os.path.exists(old):
                return self.answer(error=ERROR_FILE_NOT_FOUND)
            os.replace(old, new)
            self.answer()
        elif function in (0x0D, 0x68):  # a disk reset, a commit: done
            self.answer()
        elif function == 0x5C:  # record locks: none, as in DOSBox
            self.answer(error=ERROR_INVALID_FUNCTION)
        elif function == 0x60:  # TRUENAME
            name = self.text_at(self.address(UC_X86_REG_SI))
            name = name.replace('/', '\\').upper()
            if len(name) < 2 or name[1] != ':':
                name = 'C:' + ('' if name.startswith('\\') else '\\') + name
            self.cpu.mem_write(self.address(UC_X86_REG_DI, PSP),
                               name.encode('latin-1') + b'\0')
            self.answer(0)
        elif function in (0x4E, 0x4F):
            self.find(function == 0x4E)
        elif function == 0x4C:
            self.exit_code = al
            self.cpu.emu_stop()
        else:
            sys.exit(f'profile.py: int 21h function {function:02X}h is not '
                     'in the model')

    def find(self, first):
        if first:
            pattern = self.text_at(self.address(UC_X86_REG_DX))
            folder, _, name = pattern.replace('/', '\\').rpartition('\\')
            host_folder = self.host_path(folder)
            if not os.path.isdir(host_folder):
                return self.answer(error=ERROR_PATH_NOT_FOUND)
            self.found = [os.path.join(host_folder, n)
                          for n in sorted(os.listdir(host_folder))
                          if fnmatch.fnmatch(n.upper(), name.upper())]
        if not self.found:
            error = ERROR_FILE_NOT_FOUND if first else ERROR_NO_MORE_FILES
            return self.answer(error=error)
        path = self.found.pop(0)
        entry = bytearray(43)
        entry[21] = 0x10 if os.path.isdir(path) else 0x20
        entry[26:30] = struct.pack('<I', os.path.getsize(path) & 0xFFFFFFFF)
        name = os.path.basename(path).upper().encode('latin-1')[:12]
        entry[30:30 + len(name) + 1] = name + b'\0'
        self.cpu.mem_write(self.dta, bytes(entry))
        self.answer(0)


def load(cpu, program, tail, strings):
    """The PSP, the environment and the image; answers the entry CS:IP."""
    image = open(program, 'rb').read()
    environment = (b'PATH=Z:\\\0COMSPEC=Z:\\COMMAND.COM\0' +
                   b''.join(s.encode('latin-1') + b'\0' for s in strings) +
                   b'\0\x01\x00' +
                   b'C:\\' + os.path.basename(program).upper().encode() +
                   b'\0')
    paragraphs = (len(environment) + 15) // 16
    cpu.mem_write(ENVIRONMENT * 16 - 16, b'M' + struct.pack('<HH', 8,
                                                            paragraphs))
    cpu.mem_write(ENVIRONMENT * 16, environment)
    psp = bytearray(256)
    psp[0:2] = b'\xCD\x20'
    psp[0x2C:0x2E] = struct.pack('<H', ENVIRONMENT)
    tail = tail.encode('latin-1')[:126]
    psp[0x80] = len(tail)
    psp[0x81:0x82 + len(tail)] = tail + b'\r'
    cpu.mem_write(PSP * 16, bytes(psp))
    cpu.reg_write(UC_X86_REG_DS, PSP)
    cpu.reg_write(UC_X86_REG_ES, PSP)
    if image[:2] == b'MZ':
        (header_paragraphs, _, _, ss, sp, _, ip,
         cs) = struct.unpack('<8H', image[8:24])
        cpu.mem_write(PSP * 16 + 0x100, image[header_paragraphs * 16:])
        cpu.reg_write(UC_X86_REG_SS, (PSP + 0x10 + ss) & 0xFFFF)
        cpu.reg_write(UC_X86_REG_SP, sp)
        return (PSP + 0x10 + cs) & 0xFFFF, ip
    cpu.mem_write(PSP * 16 + 0x100, image)  # a .COM program
    cpu.reg_write(UC_X86_REG_SS, PSP)
    cpu.reg_write(UC_X86_REG_SP, 0xFFFE)
    return PSP, 0x100


def main():
    args = parse_arguments()
    symbols = Symbols(args.symbols)
    cpu = Uc(UC_ARCH_X86, UC_MODE_16)
    cpu.mem_map(0, 0x100000)
    cs, ip = load(cpu, args.program, ' ' + ' '.join(args.arguments),
                  args.env)
    dos = Dos(cpu, args.drive_c)

    own = collections.Counter()        # instructions by function
    inclusive = collections.Counter()  # with those of the calls it makes
    frames = []  # (function, its stack pointer at entry)
    total = 0

    def on_instruction(uc, linear, size, _):
        nonlocal total
        total += 1
        if not symbols.starts:
            return
        offset = linear - PSP * 16
        sp = uc.reg_read(UC_X86_REG_ESP) & 0xFFFF
        # A frame ends when the stack is above its return address.
        while frames and sp > frames[-1][1]:
            frames.pop()
        name = symbols.by_start.get(offset)
        if name is not None and offset != ip:
            frames.append((name, sp))
        own[symbols.function_at(offset)] += 1
        for function in {f for f, _ in frames}:
            inclusive[function] += 1

    def on_interrupt(uc, number, _):
        if number != 0x21:
            sys.exit(f'profile.py: int {number:02X}h is not in the model')
        dos.call()

    cpu.hook_add(UC_HOOK_CODE, on_instruction)
    cpu.hook_add(UC_HOOK_INTR, on_interrupt)
    cpu.mem_write(STUB, b'\xEA' + struct.pack('<HH', ip, cs))
    cpu.emu_start(STUB, 0x100000)

    print(f'{os.path.basename(args.program)}{" ".join([""] + args.arguments)}'
          f': {total - 1} instructions, errorlevel {dos.exit_code}')
    for handle, data in sorted(dos.output.items()):
        for line in data.decode('latin-1').splitlines():
            print(f'  {handle}> {line}')
    if symbols.starts:
        width = 100
        print('\n  own  inclusive  function')
        for function, count in own.most_common(args.top):
            print(f'{count:5d}  {inclusive[function]:9d}  {function[:width]}')
        print('\ninclusive  function')
        for function, count in inclusive.most_common(args.top):
            print(f'{count:9d}  {function[:width]}')


if __name__ == '__main__':
    main()
