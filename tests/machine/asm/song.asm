; A small moving tune for the timeline tests: a tone on A whose period
; changes every interrupt, a repeating envelope on B and noise on C.
; Spectrum ports (0xFFFD select, 0xBFFD write).

        org 0x9000

        public song_init, song_play, song_counter
song_init:
        ld e,7
        ld a,0x1c               ; tone A and B on, noise C on
        call write
        ld e,8
        ld a,15
        call write
        ld e,9
        ld a,0x10               ; B follows the envelope
        call write
        ld e,10
        ld a,12
        call write
        ld e,6
        ld a,9
        call write
        ld e,11
        ld a,0x40
        call write
        ld e,12
        ld a,0
        call write
        ld e,13
        ld a,10                 ; falling and rising in turn
        call write
        ld e,2
        ld a,0x80
        call write
        ret

song_play:
        ld hl,(song_counter)
        inc hl
        ld (song_counter),hl
        ld a,l
        and 0x3f
        add a,0x40              ; tone A period 0x40 .. 0x7F
        ld e,0
        call write
        ld a,l
        and 7
        ld e,1
        call write
        ret

; Writes A to register E.
write:
        ld bc,0xfffd
        out (c),e
        ld b,0xbf
        out (c),a
        ret

song_counter:
        dw 0
