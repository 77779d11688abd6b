; Tonecast demo tune: "Tonecast Boogie", a twelve-bar boogie in A that loops
; every 19.2 seconds.
;
; Channel A plays the melody, channel B the boogie bass, channel C a chord
; arpeggio (one note per frame) that the drums (kick, snare, hi-hat) take over
; for a few frames at each hit. The snare's decay is the chip's envelope.
;
; This one source is the whole .AY file: its header, the player and the tune.
; Build with tools/build_demo.sh, which runs
;     pasmo --equ CPC=0 -I examples examples/demo.asm examples/demo.ay
;     pasmo --equ CPC=1 -I examples examples/demo.asm examples/demo_cpc.ay
; CPC=0 writes the chip through the ZX Spectrum's ports 0xFFFD (select) and
; 0xBFFD (write) and tunes for its 1773400 Hz chip clock; CPC=1 writes it
; through the Amstrad CPC's 8255 (port A at 0xF4xx, port C at 0xF6xx) and
; tunes for 1000000 Hz.
;
; Layout: the 20-byte file header sits just below the player's load address,
; so that pasmo's binary output begins with it and every relative pointer is
; a plain difference of two labels; the player block follows, then the
; records and texts that only the file needs.

LOAD_ADDRESS    equ 8000h
STACK_ADDRESS   equ 0F000h
ROW_FRAMES      equ 5               ; frames per sixteenth: 150 beats per minute at 50 Hz
SONG_ROWS       equ 12 * 16         ; twelve bars of sixteen rows
SONG_FRAMES     equ SONG_ROWS * ROW_FRAMES

MELODY_VOLUME   equ 14              ; attack level of a melody note
MELODY_SUSTAIN  equ 10              ; the level it decays to, one step per frame
BASS_VOLUME     equ 15
BASS_SUSTAIN    equ 11
ARP_VOLUME      equ 9
MIXER_TONES     equ 38h             ; tones A, B, C on, noise off everywhere

; Offsets in a track's state record
TRACK_POINTER   equ 0               ; next event of the track
TRACK_LEFT      equ 2               ; rows left in the current event
TRACK_START     equ 3               ; first event, for the loop
TRACK_SIZE      equ 5

; The file's numbers are big-endian, unlike the Z80's.
be_word MACRO value
        db HIGH (value), LOW (value)
        ENDM

; ---------------------------------------------------------------- file header

        org LOAD_ADDRESS - 20
file_header:
        db "ZXAYEMUL"
        db 3                        ; file version
        db 0                        ; any player version
        be_word 0                   ; no special player
        be_word author - $
        be_word misc - $
        db 0                        ; one song
        db 0                        ; the first is the main song
        be_word song_table - $
        IF $ - file_header NE 20
        .ERROR The file header must be 20 bytes long
        ENDIF

; ---------------------------------------------------------------- player block

        org LOAD_ADDRESS
player_start:

; Called once by the machine's start-up code: resets the tune and silences the chip.
init:
        ld hl,0
        ld (drum_pointer),hl
        xor a
        ld (arp_step),a
        ld (envelope_restart),a
        ld (rows_left),a            ; the first row starts the song
        ld hl,initial_registers
        ld de,registers
        ld bc,14
        ldir
        ld a,1
        ld (frames_left),a          ; the first interrupt plays the first row
        jp write_chip

; Called once per interrupt (50 Hz): one frame of music.
; The volumes decay before a new row starts, so a note's first frame sounds at
; its attack level.
interrupt:
        ld hl,registers + 8         ; melody volume decays to its sustain level
        ld b,MELODY_SUSTAIN
        call decay
        ld hl,registers + 9
        ld b,BASS_SUSTAIN
        call decay
        ld hl,frames_left
        dec (hl)
        call z,play_row
        call update_channel_c
        jp write_chip

; Starts the next row: the events of the four tracks that begin on it.
play_row:
        ld a,ROW_FRAMES
        ld (frames_left),a
        ld a,(rows_left)
        or a
        call z,restart_song         ; after the last row the song loops
        ld hl,rows_left
        dec (hl)

        ld ix,melody_state
        call track_row
        jr nc,melody_done
        ld hl,registers + 0
        ld c,MELODY_VOLUME
        call start_note
        ld (registers + 8),a
melody_done:
        ld ix,bass_state
        call track_row
        jr nc,bass_done
        ld hl,registers + 2
        ld c,BASS_VOLUME
        call start_note
        ld (registers + 9),a
bass_done:
        ld ix,chord_state
        call track_row
        jr nc,chord_done
        ld (arp_root),a
chord_done:
        ld ix,drum_state
        call track_row
        ret nc
        or a
        ret z                       ; no hit on this row
        add a,a                     ; A = 2 x drum number
        ld e,a
        ld d,0
        ld hl,drum_sounds - 2
        add hl,de
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a                      ; HL = the drum's sound
        ld a,(hl)                   ; 1 when it uses the envelope
        inc hl
        ld (drum_pointer),hl
        ld (envelope_restart),a
        ret

; Puts every track back at its first event, due on the next row.
restart_song:
        ld a,SONG_ROWS
        ld (rows_left),a
        ld ix,melody_state
        ld b,4                      ; melody, bass, chord and drum tracks
        ld de,TRACK_SIZE
restart_track:
        ld a,(ix+TRACK_START)
        ld (ix+TRACK_POINTER),a
        ld a,(ix+TRACK_START+1)
        ld (ix+TRACK_POINTER+1),a
        ld (ix+TRACK_LEFT),1
        add ix,de
        djnz restart_track
        ret

; Advances the track whose state IX points to by one row.
; Out: carry set and A = the event's value when a new event begins on this row.
track_row:
        dec (ix+TRACK_LEFT)
        jr z,track_next
        or a                        ; carry clear: the current event goes on
        ret
track_next:
        ld l,(ix+TRACK_POINTER)
        ld h,(ix+TRACK_POINTER+1)
        ld a,(hl)                   ; the value
        inc hl
        ld b,(hl)                   ; its length in rows
        inc hl
        ld (ix+TRACK_POINTER),l
        ld (ix+TRACK_POINTER+1),h
        ld (ix+TRACK_LEFT),b
        scf
        ret

; A note event: A = note (0 rests), HL = the channel's tone period registers,
; C = the attack volume. Out: A = the channel's new volume.
start_note:
        or a
        ret z                       ; a rest: volume 0, the period stays
        push hl
        call note_period
        ex de,hl
        pop hl
        ld (hl),e
        inc hl
        ld (hl),d
        ld a,c
        ret

; Lowers the volume at HL by one towards B; a volume at or below B stays.
decay:
        ld a,(hl)
        cp b
        ret z
        ret c
        dec (hl)
        ret

; Channel C: the current drum sound, one entry per frame, else the arpeggio.
update_channel_c:
        ld hl,(drum_pointer)
        ld a,h
        or l
        jr z,arpeggio
        ld a,(hl)                   ; volume (16: the envelope), or DRUM_END
        cp DRUM_END
        jr z,drum_over
        ld (registers + 10),a
        inc hl
        ld c,MIXER_TONES
        ld a,(hl)                   ; noise period, 0 for none
        inc hl
        or a
        jr z,drum_no_noise
        ld (registers + 6),a
        res 5,c                     ; noise on channel C
drum_no_noise:
        ld a,(hl)                   ; note, 0 for noise alone
        inc hl
        ld (drum_pointer),hl
        or a
        jr nz,drum_tone
        set 2,c                     ; tone off on channel C
        jr drum_mixer
drum_tone:
        call note_period
        ld (registers + 4),hl
drum_mixer:
        ld a,c
        ld (registers + 7),a
        ret
drum_over:
        ld hl,0
        ld (drum_pointer),hl
arpeggio:
        ld a,MIXER_TONES
        ld (registers + 7),a
        ld a,ARP_VOLUME
        ld (registers + 10),a
        ld a,(arp_step)
        inc a
        and 3
        ld (arp_step),a
        ld e,a
        ld d,0
        ld hl,arp_intervals
        add hl,de
        ld a,(arp_root)
        add a,(hl)
        call note_period
        ld (registers + 4),hl
        ret

; In: A = note. Out: HL = its tone period. Uses DE.
note_period:
        ld l,a
        ld h,0
        add hl,hl
        ld de,periods
        add hl,de
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ret

; Copies registers 0 to 12 to the chip every frame; register 13 only when a
; drum restarts the envelope, since writing it restarts the envelope.
write_chip:
        ld hl,registers
        ld d,0
write_chip_next:
        ld a,d
        ld e,(hl)
        call chip_write
        inc hl
        inc d
        ld a,d
        cp 13
        jr nz,write_chip_next
        ld a,(envelope_restart)
        or a
        ret z
        xor a
        ld (envelope_restart),a
        ld a,(registers + 13)
        ld e,a
        ld a,13
        jp chip_write

; Writes value E to chip register A. Keeps HL and D.
        IF CPC
chip_write:
        ld b,0F4h
        out (c),a                   ; 8255 port A: the register number
        ld b,0F6h
        ld a,0C0h
        out (c),a                   ; port C: latch address
        xor a
        out (c),a                   ; bus inactive: the register is selected
        ld b,0F4h
        out (c),e                   ; port A: the value
        ld b,0F6h
        ld a,80h
        out (c),a                   ; port C: write
        xor a
        out (c),a                   ; bus inactive: the value is written
        ret
        ELSE
chip_write:
        ld bc,0FFFDh
        out (c),a                   ; select the register
        ld b,0BFh
        out (c),e                   ; port 0xBFFD: write it
        ret
        ENDIF

; ---------------------------------------------------------------- player state

frames_left:    db 0                ; frames left in the current row
rows_left:      db 0                ; rows left before the song loops
arp_root:       db 0                ; root note of the current chord
arp_step:       db 0                ; which chord note sounds in this frame
drum_pointer:   dw 0                ; next frame of the sounding drum, 0 for none
envelope_restart: db 0              ; 1: write register 13 in this frame

melody_state:   dw 0
                db 0
                dw melody_track
bass_state:     dw 0
                db 0
                dw bass_track
chord_state:    dw 0
                db 0
                dw chord_track
drum_state:     dw 0
                db 0
                dw drum_track

; The chip's registers as the player wants them; written out every frame.
registers:      ds 14

initial_registers:
        dw 0, 0, 0                  ; tone periods A, B, C
        db 1                        ; noise period
        db MIXER_TONES
        db 0, 0, 0                  ; volumes A, B, C
        dw SNARE_ENV_PERIOD
        db 0                        ; envelope shape: fall once, then silence

        INCLUDE "demo_periods.asm"
        INCLUDE "demo_song.asm"

player_end:

; ---------------------------------------------------------------- file records

song_table:
        be_word song_name - $
        be_word song_data - $

song_data:
        db 0, 1, 2, 3               ; channels A, B, C and noise as they are
        be_word SONG_FRAMES         ; song length in interrupt periods
        be_word 0                   ; no fade
        db 0, 0                     ; register start value
        be_word points - $
        be_word blocks - $

points:
        be_word STACK_ADDRESS
        be_word init
        be_word interrupt

blocks:
        be_word player_start        ; load address
        be_word player_end - player_start
        be_word player_start - $    ; the block's bytes
        be_word 0                   ; end of the block list

author: db "Tonecast", 0
        IF CPC
misc:   db "Tonecast demo tune, Amstrad CPC build: melody, boogie bass, "
        db "arpeggio and drums; loops every 19.2 s", 0
        ELSE
misc:   db "Tonecast demo tune, ZX Spectrum build: melody, boogie bass, "
        db "arpeggio and drums; loops every 19.2 s", 0
        ENDIF
song_name: db "Tonecast Boogie", 0

        END
