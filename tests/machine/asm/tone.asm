; Players for the whole-program tests: a steady tone, and a level that
; blinks on and off at every interrupt. Spectrum ports, except the CPC
; tone, which goes through the 8255.

        org 0xD000

; Tone A with period 284 at full volume, the other sources off.
        public zx_tone_init, zx_tone_play
zx_tone_init:
        ld e,0
        ld a,284 & 0xff
        call zx_write
        ld e,1
        ld a,284 >> 8
        call zx_write
        ld e,7
        ld a,0x3e
        call zx_write
        ld e,8
        ld a,15
        call zx_write
        ret
zx_tone_play:
        ret

; Channel A's level only (tone and noise off), switched between 0 and 15
; by every interrupt: a square wave at half the interrupt rate.
        public zx_blink_init, zx_blink_play
zx_blink_init:
        ld e,7
        ld a,0x3f
        call zx_write
        ret
zx_blink_play:
        ld a,(blink_level)
        xor 15
        ld (blink_level),a
        ld e,8
        call zx_write
        ret
blink_level:
        db 0

; Writes A to register E.
zx_write:
        ld bc,0xfffd
        out (c),e
        ld b,0xbf
        out (c),a
        ret

; The same tone on the CPC.
        public cpc_tone_init, cpc_tone_play
cpc_tone_init:
        ld a,0
        ld e,284 & 0xff
        call cpc_write
        ld a,1
        ld e,284 >> 8
        call cpc_write
        ld a,7
        ld e,0x3e
        call cpc_write
        ld a,8
        ld e,15
        call cpc_write
        ret
cpc_tone_play:
        ret

; Writes E to register A through the 8255: port A = the register number,
; latch it, port A = the value, write it (port C 0xC0 / 0x80, then 0).
cpc_write:
        ld b,0xf4
        out (c),a
        ld bc,0xf6c0
        out (c),c
        ld bc,0xf600
        out (c),c
        ld b,0xf4
        out (c),e
        ld bc,0xf680
        out (c),c
        ld bc,0xf600
        out (c),c
        ret
