; Players that count the interrupts they get, in a 16-bit word.

        org 0xA000

; Interrupt mode 1: the player stub calls irq_play once per interrupt.
        public irq_init, irq_play, irq_counter
irq_init:
        ret
irq_play:
        ld hl,(irq_counter)
        inc hl
        ld (irq_counter),hl
        ret
irq_counter:
        dw 0

; Interrupt mode 2 (a song without an interrupt routine): init points the
; vector at I * 256 + 0xFF = 0x03FF (the idle bus's byte) to its own handler.
        public im2_init, im2_counter
im2_init:
        ld hl,im2_handler
        ld (0x03ff),hl
        ret
im2_handler:
        ld hl,(im2_counter)
        inc hl
        ld (im2_counter),hl
        ret
im2_counter:
        dw 0

; Never touches a sound-chip port: only the Spectrum's border port, which
; fits neither machine.
        public silent_init, silent_play
silent_init:
        xor a
        out (0xfe),a
        ret
silent_play:
        ret
