; QUIT.COM: ends QEMU from inside DOS, the last line of a test's batch
; file. It writes the byte 10h to the debug-exit device at port 0F4h, which
; makes QEMU end at once with status 10h * 2 + 1 = 33, the status by which
; the host tells a batch file that ran to its end from any other ending.

        bits 16
        org 100h

        mov al, 10h
        mov dx, 0F4h
        out dx, al
        mov ax, 4C00h               ; were there no such device
        int 21h
