; LEASTMEM.COM: finds the least free conventional memory with which a DOS
; program's run ends with errorlevel 0, and how much of its heap and stack
; that run used, for the DOS benchmark.
;
;   LEASTMEM LOW HIGH HEAP_START HEAP_END REQUEST RESULT
;
; REQUEST is a file of zero-ended strings: the program (a full name), its
; command tail (126 bytes at most), then the strings of its environment,
; ended by an empty one. LEASTMEM takes every block of free memory for
; itself, so that the program's run finds exactly one free block: the
; last N paragraphs of the largest, which it fills with the byte E5h
; first. There it starts the program (int 21h function 4Bh) for N from LOW
; to HIGH paragraphs (decimal), halving the span each time, to the least N
; with which the run ends normally with errorlevel 0; DOS puts the copy of
; the environment and the program's memory in that block, as it does in
; the largest free block that MEM reports as "Largest executable program
; size". For the run at the least N it reads the program's segment after
; the run (its PSP, which the run names when it calls function 4Ch):
; between HEAP_START and HEAP_END (offsets, decimal: the heap), the bytes
; up to the highest one that no longer holds E5h are the heap's peak; from
; HEAP_END to the stack's top at FFF0h, those down to the lowest such byte
; are the stack's depth. It writes to RESULT, a line each:
;
;   TRY n level       each start: n paragraphs free, the errorlevel
;                     (-1: DOS could not start it)
;   LEAST n           the least n (0: none up to HIGH)
;   HEAP bytes        the heap's peak at LEAST
;   STACK bytes       the stack's depth at LEAST
;
; and ends with errorlevel 0, or 1 when it could not read REQUEST or write
; RESULT.

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

KEEP_PARAGRAPHS equ 600h            ; 24 KiB: this program, its buffers, stack
REQUEST_SIZE    equ 8192
PATTERN         equ 0E5h
STACK_TOP       equ 0FFF0h          ; the program's own stack top

start:
        cld
        mov sp, stack_top
        mov ah, 4Ah
        mov bx, KEEP_PARAGRAPHS
        int 21h
        call tail_string
        call number_at
        mov [low], ax
        call number_at
        mov [high], ax
        call number_at
        mov [heap_start], ax
        call number_at
        mov [heap_end], ax
        call word_at
        mov [request_name], di
        call word_at
        mov [result_name], di

        ; The request: the program, the tail, the environment.
        mov dx, [request_name]
        mov ax, 3D00h
        int 21h
        jc failed
        mov bx, ax
        mov ah, 3Fh
        mov cx, REQUEST_SIZE - 2
        mov dx, request
        int 21h
        jc failed
        mov di, request
        add di, ax
        mov word [di], 0            ; an end even for a short file
        mov ah, 3Eh
        int 21h
        mov si, request
        mov [program], si
        call skip_string
        mov di, tail
        call copy_tail
        call make_env

        ; Every free block: the largest first, which the runs share.
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov [block_size], bx
        mov ah, 48h
        int 21h
        jc failed
        mov [block], ax
.rest:  mov ah, 48h                 ; the others, kept for good
        mov bx, 0FFFFh
        int 21h
        test bx, bx
        jz .taken
        mov ah, 48h
        int 21h
        jnc .rest
.taken:
        mov dx, watch               ; function 4Ch names the program's PSP
        call watch_dos

        ; The least N from LOW to HIGH (HIGH itself kept within the block).
        mov ax, [block_size]
        sub ax, 2
        cmp [high], ax
        jbe .bounded
        mov [high], ax
.bounded:
        mov ax, [high]
        call try
        jnc .search
        mov word [least], 0
        jmp report
.search:
        mov ax, [high]
        mov [least], ax
.halve: mov ax, [low]
        cmp ax, [least]
        jae report
        add ax, [least]
        rcr ax, 1
        mov [middle], ax
        call try
        jc .too_little
        mov ax, [middle]
        mov [least], ax
        jmp .halve
.too_little:
        mov ax, [middle]
        inc ax
        mov [low], ax
        jmp .halve

report:
        call unwatch_dos
        mov dx, [result_name]
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc failed
        mov [result_handle], ax
        mov di, out_text
        mov si, said_least
        call put_text
        movzx eax, word [least]
        call put_number
        call put_line_end
        mov si, said_heap
        call put_text
        movzx eax, word [heap_used]
        call put_number
        call put_line_end
        mov si, said_stack
        call put_text
        movzx eax, word [stack_used]
        call put_number
        call put_line_end
        call flush_out
        mov ah, 3Eh
        mov bx, [result_handle]
        int 21h
        mov ax, 4C00h
        int 21h

failed:
        mov ax, 4C01h
        int 21h

; One start of the program with AX paragraphs free: carry set unless it
; ended normally with errorlevel 0; then the heap and stack it used are
; kept. Each start is noted in tries (TRY n level).
try:
        mov [free], ax
        ; The block whole again (the runs' blocks after it are free).
        mov es, [block]
        mov ah, 4Ah
        mov bx, [block_size]
        int 21h
        jnc .whole
        mov ah, 49h                 ; DOS did not join them: free it and
        int 21h                     ; take it again, which joins them
        mov ah, 48h
        mov bx, [block_size]
        int 21h
        jc failed
        cmp ax, [block]
        jne failed
.whole:
        ; The pattern over the last N paragraphs, then those given back.
        mov dx, [block]
        add dx, [block_size]
        sub dx, [free]              ; the first paragraph to fill
        mov cx, [free]
.fill:  mov es, dx
        xor di, di
        mov bx, cx
        cmp bx, 800h                ; 32 KiB at a time
        jbe .fill_part
        mov bx, 800h
.fill_part:
        push cx
        mov cx, bx
        shl cx, 3                   ; words of the part
        mov ax, PATTERN * 101h
        rep stosw
        pop cx
        add dx, bx
        sub cx, bx
        jnz .fill
        mov es, [block]
        mov ah, 4Ah
        mov bx, [block_size]
        sub bx, [free]
        dec bx                      ; the free block's own header
        int 21h
        jc failed
        push cs
        pop es
        mov word [child_psp], 0
        mov dx, [program]
        call exec
        mov word [level], -1
        jc .noted
        mov ah, 4Dh
        int 21h
        xor bh, bh
        mov bl, al
        mov [level], bx
        test ah, ah
        jz .noted
        mov word [level], -1        ; ended by Ctrl-C, an error or TSR
.noted: call note_try
        cmp word [level], 0
        jne .failed
        cmp word [child_psp], 0
        je .failed
        call measure
        clc
        ret
.failed:
        stc
        ret

; The heap's peak and the stack's depth in the program's segment.
measure:
        push ds
        mov ds, [child_psp]
        mov si, [cs:heap_end]
.down:  cmp si, [cs:heap_start]
        jbe .heap_done
        cmp byte [si - 1], PATTERN
        jne .heap_done
        dec si
        jmp .down
.heap_done:
        sub si, [cs:heap_start]
        mov [cs:heap_used], si
        mov si, [cs:heap_end]
.up:    cmp si, STACK_TOP
        jae .stack_done
        cmp byte [si], PATTERN
        jne .stack_done
        inc si
        jmp .up
.stack_done:
        mov ax, STACK_TOP
        sub ax, si
        mov [cs:stack_used], ax
        pop ds
        ret

; Adds "TRY n level" for the last start to out_text.
note_try:
        push di
        mov di, [tries_end]
        mov si, said_try
        call put_text
        movzx eax, word [free]
        call put_number
        mov al, ' '
        stosb
        mov ax, [level]
        cmp ax, -1
        jne .level
        mov al, '-'
        stosb
        mov ax, 1
.level: movzx eax, ax
        call put_number
        call put_line_end
        mov [tries_end], di
        pop di
        ret

; Int 21h while the program runs: its function 4Ch names its PSP.
watch:
        cmp ah, 4Ch
        jne .dos
        push ax
        push bx
        mov ah, 62h
        pushf
        call far [cs:dos_21]
        mov [cs:child_psp], bx
        pop bx
        pop ax
.dos:   jmp far [cs:dos_21]

; Texts: the zero-ended text at SI and a line end go to DI (put_number
; puts a number there); flush_out writes the lines from out_text on, the
; tries first.
put_text:
        lodsb
        test al, al
        jz .end
        stosb
        jmp put_text
.end:   ret

put_line_end:
        mov ax, 0A0Dh
        stosw
        ret

flush_out:
        push di
        mov ah, 40h                 ; the tries
        mov bx, [result_handle]
        mov dx, tries
        mov cx, [tries_end]
        sub cx, tries
        int 21h
        pop cx
        mov ah, 40h                 ; then the figures
        mov bx, [result_handle]
        mov dx, out_text
        sub cx, out_text
        int 21h
        ret

        routines tail_string, word_at, number_at, skip_string, make_env, \
                 watch_dos, put_number

said_try:       db 'TRY ', 0
said_least:     db 'LEAST ', 0
said_heap:      db 'HEAP ', 0
said_stack:     db 'STACK ', 0
tries_end:      dw tries
heap_used:      dw 0
stack_used:     dw 0

        section .bss
low:            resw 1
high:           resw 1
middle:         resw 1
least:          resw 1
free:           resw 1
level:          resw 1
heap_start:     resw 1
heap_end:       resw 1
request_name:   resw 1
result_name:    resw 1
result_handle:  resw 1
program:        resw 1
block:          resw 1
block_size:     resw 1
child_psp:      resw 1
out_text:       resb 128
tries:          resb 1024
request:        resb REQUEST_SIZE
                alignb 16
env_block:      resb REQUEST_SIZE
                resb 1024
stack_top:
