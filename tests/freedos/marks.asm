; MARKS.COM: marks on QEMU's debug console when another program starts and
; how it ended, so that the host can time a moment of that program's run
; (a power cut) and tell afterwards whether it had ended.
;
;   MARKS PROGRAM [TAIL]
;
; It says "START" and a line feed on the debug console (port 0E9h) just
; before it runs PROGRAM (a full name with its extension) with the rest of
; the line as its command tail, and "ERRORLEVEL n" (n in decimal) and a line
; feed once PROGRAM has ended, then ends with PROGRAM's errorlevel. A
; program it cannot start makes it say "NOT STARTED" and end with 252.
; FreeCOM's batch files cannot write to a port: a batch line runs
; "MARKS PROGRAM ..." in place of "PROGRAM ...", with the same
; redirections, which PROGRAM inherits.

        bits 16
        cpu 386
        org 100h

DEBUG_PORT      equ 0E9h

start:
        cld
        mov sp, stack_top
        mov ah, 4Ah                 ; keep 4 KiB, so that PROGRAM has room
        mov bx, 100h
        int 21h
        mov si, 81h
        mov bl, [80h]
        xor bh, bh
        mov byte [si + bx], 0       ; the tail ends at its CR
        call word_at                ; PROGRAM
        mov [program], di
        ; a blank and the rest of the line are PROGRAM's tail
        mov di, tail
        mov al, ' '
        stosb
.copy:  lodsb
        test al, al
        jz .copied
        stosb
        jmp .copy
.copied:
        mov byte [di], 0Dh
        mov ax, di
        sub ax, tail
        mov [tail_count], al

        mov ax, cs
        mov [exec_tail + 2], ax
        mov [exec_fcb1 + 2], ax
        mov [exec_fcb2 + 2], ax
        mov si, said_start
        call say
        push ds
        pop es
        mov dx, [program]
        mov bx, exec_block
        mov ax, 4B00h
        int 21h
        cli
        mov bx, cs
        mov ss, bx
        mov sp, stack_top
        sti
        mov ds, bx
        mov es, bx
        cld
        jc exec_failed
        mov ah, 4Dh
        int 21h
        mov [level], al
        mov si, said_level
        call say
        mov al, [level]             ; its three digits, without leading zeros
        xor ah, ah
        mov bl, 100
        div bl                      ; AL hundreds, AH the rest
        mov cl, ah
        test al, al
        jz .tens
        call say_digit
.tens:  mov al, cl
        xor ah, ah
        mov bl, 10
        div bl
        mov cl, ah
        cmp byte [level], 10
        jb .ones
        call say_digit
.ones:  mov al, cl
        call say_digit
        mov al, 10
        out DEBUG_PORT, al
        mov ah, 4Ch                 ; PROGRAM's errorlevel
        mov al, [level]
        int 21h

exec_failed:
        mov si, said_not_started
        call say
        mov ax, 4CFCh
        int 21h

; The next word at SI, ended with a zero byte in place: DI its start, SI
; after it.
word_at:
        call skip_blanks
        mov di, si
.scan:  lodsb
        cmp al, ' '
        je .end
        cmp al, 9
        je .end
        test al, al
        jnz .scan
        dec si                      ; the line's end stays for the next
        ret
.end:   mov byte [si - 1], 0
        ret

skip_blanks:
        cmp byte [si], ' '
        je .next
        cmp byte [si], 9
        jne .end
.next:  inc si
        jmp skip_blanks
.end:   ret

; Writes the zero-ended text at SI to the debug console.
say:
        mov dx, DEBUG_PORT
.byte:  lodsb
        test al, al
        jz .end
        out dx, al
        jmp .byte
.end:   ret

; Writes the digit AL (0 to 9) to the debug console.
say_digit:
        add al, '0'
        out DEBUG_PORT, al
        ret

said_start:     db 'START', 10, 0
said_level:     db 'ERRORLEVEL ', 0
said_not_started: db 'NOT STARTED', 10, 0
default_fcb:    db 0, '           ', 0, 0, 0, 0

exec_block:     dw 0                ; PROGRAM gets this environment
exec_tail:      dw tail_count, 0
exec_fcb1:      dw default_fcb, 0
exec_fcb2:      dw default_fcb, 0

        section .bss
level:          resb 1
program:        resw 1
tail_count:     resb 1
tail:           resb 130
                resb 512
stack_top:
