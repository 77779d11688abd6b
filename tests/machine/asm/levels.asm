; Players that hold the sound chip's channels at fixed levels (tones and
; noise off), written through the Spectrum ports: 0xFFFD selects a
; register, 0xBFFD writes it. T-state counts are given for the timing test,
; which counts from time 0 (DI at 0x0000, CALL init ends at T = 21).

        org 0x8000

; Channel A goes 0 -> 15 -> 6 -> 0 at hand-counted times.
        public steps_init, steps_play
steps_init:                     ; T = 21
        ld bc,0xfffd            ; 10
        ld a,7                  ; 7
                                ; T = 38: first sound-port write
        out (c),a               ; 12  select the mixer
        ld b,0xbf               ; 7
        ld a,0x3f               ; 7
        out (c),a               ; 12  T = 64: tones and noise off
        ld b,0xff               ; 7
        ld a,8                  ; 7
        out (c),a               ; 12  T = 90: select amplitude A
        ld b,0xbf               ; 7
        ld a,15                 ; 7
                                ; T = 116
        out (c),a               ; 12
        ld d,100                ; 7
steps_wait1:
        dec d                   ; 4
        jr nz,steps_wait1       ; 12 taken, 7 not: 99 * 16 + 11 = 1595
        ld a,6                  ; 7
                                ; T = 1737
        out (c),a               ; 12
        ld d,200                ; 7
steps_wait2:
        dec d                   ; 4
        jr nz,steps_wait2       ; 199 * 16 + 11 = 3195
        ld a,0                  ; 7
                                ; T = 4958
        out (c),a               ; 12
        ret
steps_play:
        ret

; A, B and C held at amplitudes 15, 13 and 11.
        public chord_init, chord_play
chord_init:
        ld e,7
        ld a,0x3f
        call zx_write
        ld e,8
        ld a,15
        call zx_write
        ld e,9
        ld a,13
        call zx_write
        ld e,10
        ld a,11
        call zx_write
        ret
chord_play:
        ret

; Writes A to register E.
zx_write:
        ld bc,0xfffd
        out (c),e
        ld b,0xbf
        out (c),a
        ret
