; TIMEIT.COM: runs a DOS program many times and says how long it took, in
; ticks of the BIOS clock (18.2 a second), for the DOS benchmark.
;
;   TIMEIT COUNT PROGRAM [ARGUMENTS]
;
; PROGRAM (a full name, such as C:\KELPIE.EXE) is started COUNT times with
; ARGUMENTS as its command tail (int 21h function 4Bh), its standard output
; and standard error pointed at NUL, as a batch file's "> NUL" would. Then
; TIMEIT writes one line to its own standard output: the ticks from before
; the first start to after the last exit, a blank, and the errorlevel of the
; last run. A start that fails writes "failed" and ends with errorlevel 1.

        bits 16
        cpu 386
        org 100h

KEEP_PARAGRAPHS equ 1000h / 16      ; this program and its stack: 4 KiB

start:
        cld
        mov sp, 1000h - 2
        mov ah, 4Ah                 ; give back what a .COM program is given
        mov bx, KEEP_PARAGRAPHS
        int 21h

        ; COUNT.
        mov si, 81h
        call skip_blanks
        xor bx, bx
.digit:
        lodsb
        sub al, '0'
        cmp al, 9
        ja .counted
        imul bx, bx, 10
        xor ah, ah
        add bx, ax
        jmp .digit
.counted:
        mov [count], bx
        dec si
        ; PROGRAM, up to the next blank or the end.
        call skip_blanks
        mov di, program
.name:
        lodsb
        cmp al, ' '
        je .named
        cmp al, 13
        je .named
        stosb
        jmp .name
.named:
        mov byte [di], 0
        dec si
        ; The rest of the tail, blank included, is the program's tail.
        mov di, tail + 1
        xor cx, cx
.rest:
        lodsb
        stosb
        cmp al, 13
        je .rested
        inc cx
        jmp .rest
.rested:
        mov [tail], cl
        mov [block_tail + 2], cs
        mov [block_fcb1 + 2], cs
        mov [block_fcb2 + 2], cs

        ; Handles 1 and 2 to NUL for the runs; TIMEIT's own standard output
        ; kept on another handle.
        mov ah, 45h
        mov bx, 1
        int 21h
        mov [own_output], ax
        mov ax, 3D01h
        mov dx, nul_name
        int 21h
        jc failed
        mov bx, ax
        mov ah, 46h
        mov cx, 1
        int 21h
        mov ah, 46h
        mov cx, 2
        int 21h

        xor ah, ah                  ; the BIOS tick count, CX:DX
        int 1Ah
        mov [started], dx
        mov [started + 2], cx

.run:
        cmp word [count], 0
        je .done
        dec word [count]
        mov [saved_sp], sp
        mov ax, 4B00h
        mov dx, program
        mov bx, block
        int 21h
        cli
        mov bx, cs
        mov ss, bx
        mov sp, [cs:saved_sp]
        sti
        mov ds, bx
        mov es, bx
        jc failed
        mov ah, 4Dh                 ; the child's errorlevel
        int 21h
        mov [level], al
        jmp .run

.done:
        xor ah, ah
        int 1Ah
        sub dx, [started]
        sbb cx, [started + 2]
        ; The line: ticks, a blank, the errorlevel.
        mov di, line
        mov ax, dx
        mov dx, cx
        call put_number
        mov al, ' '
        stosb
        movzx ax, byte [level]
        xor dx, dx
        call put_number
        mov ax, 0A0Dh
        stosw
        mov cx, di
        sub cx, line
        mov ah, 40h
        mov bx, [own_output]
        mov dx, line
        int 21h
        mov ax, 4C00h
        int 21h

failed:
        mov ah, 40h
        mov bx, [own_output]
        mov cx, failed_text_end - failed_text
        mov dx, failed_text
        int 21h
        mov ax, 4C01h
        int 21h

skip_blanks:
        cmp byte [si], ' '
        jne .done
        inc si
        jmp skip_blanks
.done:
        ret

; put_number: DX:AX in decimal at DI.
put_number:
        push bp
        mov bp, sp
        shl edx, 16
        mov dx, ax
        mov eax, edx
        mov ebx, 10
        xor cx, cx
.divide:
        xor edx, edx
        div ebx
        push dx
        inc cx
        test eax, eax
        jnz .divide
.put:
        pop ax
        add al, '0'
        stosb
        loop .put
        pop bp
        ret

nul_name        db "NUL", 0
failed_text     db "failed", 13, 10
failed_text_end:

block:
block_env       dw 0
block_tail      dw tail, 0
block_fcb1      dw fcb, 0
block_fcb2      dw fcb, 0

fcb             times 37 db 0
count           dw 0
level           db 0
own_output      dw 1
saved_sp        dw 0
started         dd 0
line            times 32 db 0
program         times 80 db 0
tail            times 130 db 0
