; Players for the song-end tests, each with a known end. Spectrum ports.
; Every play routine runs once per interrupt; frame counts are interrupts.

        org 0xA000

; An intro of 60 frames (a rising tone, a new period every frame), then a
; loop of 100 frames: four notes of 25 frames, forever. A 16-bit counter in
; memory counts every frame and never repeats, as players' counters do.
        public loop_init, loop_play, loop_counter
loop_init:
        call sound_on
        ld hl,0
        ld (loop_frame),hl
        ret
loop_play:
        ld hl,(loop_counter)
        inc hl
        ld (loop_counter),hl
        ld hl,(loop_frame)
        ld de,60
        or a
        sbc hl,de
        jr nc,loop_body
        ld hl,(loop_frame)      ; intro: period 400 + 4 * frame
        add hl,hl
        add hl,hl
        ld de,400
        add hl,de
        jr loop_note
loop_body:                      ; HL = frame - 60, taken modulo 100
        ld de,100
loop_mod:
        or a
        sbc hl,de
        jr nc,loop_mod
        add hl,de
        ld a,l                  ; note = (frame - 60) mod 100 / 25
        ld hl,200
        ld de,60
loop_pick:
        sub 25
        jr c,loop_note
        add hl,de
        jr loop_pick
loop_note:
        call set_period
        ld hl,(loop_frame)
        inc hl
        ld (loop_frame),hl
        ret
loop_frame:
        dw 0
loop_counter:
        dw 0

; A tone for 100 frames, then silence (volume 0) for ever.
        public stop_init, stop_play
stop_init:
        call sound_on
        ld hl,300
        call set_period
        xor a
        ld (stop_frames),a
        ret
stop_play:
        ld a,(stop_frames)
        cp 100
        ret z
        inc a
        ld (stop_frames),a
        cp 100
        ret nz
        ld e,8
        xor a
        jp write
stop_frames:
        db 0

; A tone for 100 frames, 150 frames of silence, the tone for 100 more, then
; silence for ever: a quiet gap of 3 s inside the music.
        public gap_init, gap_play
gap_init:
        call sound_on
        ld hl,250
        call set_period
        ld hl,0
        ld (gap_frames),hl
        ret
gap_play:
        ld hl,(gap_frames)
        inc hl
        ld (gap_frames),hl
        ld de,100
        call gap_at
        ld a,0
        jr z,gap_volume
        ld de,250
        call gap_at
        ld a,15
        jr z,gap_volume
        ld de,350
        call gap_at
        ret nz
        xor a
gap_volume:
        ld e,8
        jp write
gap_at:                         ; Z when HL = DE; HL kept
        push hl
        or a
        sbc hl,de
        pop hl
        ret
gap_frames:
        dw 0

; The tone's period is the frame count: nothing ever repeats.
        public drift_init, drift_play
drift_init:
        call sound_on
        ld hl,16
        ld (drift_period),hl
        ret
drift_play:
        ld hl,(drift_period)
        inc hl
        ld (drift_period),hl
        jp set_period
drift_period:
        dw 0

; Tone A on, at full volume, the other sources off.
sound_on:
        ld e,7
        ld a,0x3e
        call write
        ld e,8
        ld a,15
        jp write

; Channel A's period from HL.
set_period:
        ld e,0
        ld a,l
        call write
        ld e,1
        ld a,h
        jp write

; Writes A to register E.
write:
        ld bc,0xfffd
        out (c),e
        ld b,0xbf
        out (c),a
        ret
