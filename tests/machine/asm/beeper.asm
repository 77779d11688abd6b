; Players for the Spectrum's speaker: port #FE, bit 4. Their init routines
; never return and keep interrupts off, so every edge comes a fixed number
; of T-states after the one before.

        org 0xB800

; A square wave: bit 4 toggled every 32 + 13 * square_delay T-states.
        public square_init, square_delay
square_delay equ 100
square_init:
        xor a
square_loop:
        xor 0x10                ; 7
        out (0xfe),a            ; 11
        ld b,square_delay       ; 7
square_wait:
        djnz square_wait        ; 13 per turn, 8 for the last
        jr square_loop          ; 12

; A pulse wave: high for 20 + 13 * pulse_high T-states, low for
; 32 + 13 * pulse_low.
        public pulse_init, pulse_high, pulse_low
pulse_high equ 30
pulse_low equ 90
pulse_init:
        ld a,0x10
pulse_loop:
        out (0xfe),a            ; 11, high
        ld b,pulse_high         ; 7
pulse_wait_high:
        djnz pulse_wait_high
        xor 0x10                ; 7
        out (0xfe),a            ; 11, low
        ld b,pulse_low          ; 7
pulse_wait_low:
        djnz pulse_wait_low
        xor 0x10                ; 7
        jr pulse_loop           ; 12

; A chip tone after one write to the border (white, speaker bit 0), and
; the same tone after a write of the same timing to a port nothing decodes.
        public border_init, unheard_init, tone_play
border_init:
        ld a,7
        out (0xfe),a
        jr tone_init
unheard_init:
        ld a,7
        out (0xfd),a
        jr tone_init
tone_init:
        ld e,0
        ld a,200
        call zx_write
        ld e,7
        ld a,0x3e
        call zx_write
        ld e,8
        ld a,15
        call zx_write
tone_play:
        ret

; Writes A to register E.
zx_write:
        ld bc,0xfffd
        out (c),e
        ld b,0xbf
        out (c),a
        ret
