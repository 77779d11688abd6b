; A Spectrum player that does everything the debug report lists, once or
; twice. The labels behind each access are the PCs the report must show
; (the Z80's PC points past the instruction during its data access).

        org 0xC000

        public dbg_init, dbg_play
        public dbg_pc_4000, dbg_pc_0040, dbg_pc_5000
        public dbg_pc_7f, dbg_pc_ff, dbg_pc_in00, dbg_pc_inc0
        public dbg_in_value, dbg_chip_value
dbg_init:
        ld a,(0x4000)           ; never written: listed
dbg_pc_4000:
        ld hl,0x4000
        ld a,(hl)               ; again, from another PC: the first stays
        ld (0x4100),a
        ld a,(0x4100)           ; written first: not listed
        ld a,(0x0040)           ; reset fill: listed
dbg_pc_0040:
        ld a,(0x0038)           ; the interrupt routine: not listed
        ld a,(0x0039)
        ld a,(0x0001)           ; a stub byte: not listed
        ld a,(dbg_init)         ; a loaded byte: not listed
        ld a,(0x5000)           ; read before written: listed
dbg_pc_5000:
        ld (0x5000),a
        ld a,(0x5000)

        ld bc,0x7ffe
        out (c),a               ; A15 = 0: unexpected
dbg_pc_7f:
        ld bc,0x7f00
        out (c),a               ; same port number, another PC: the first stays
        ld bc,0xffff
        out (c),a               ; A1 = 1: unexpected
dbg_pc_ff:
        ld bc,0x00fe
        in a,(c)                ; no device: 0xFF, listed
dbg_pc_in00:
        ld (dbg_in_value),a

        ld bc,0xfffd
        ld a,7
        out (c),a               ; select the mixer
        ld b,0xbf
        ld a,0x2a
        out (c),a
        ld bc,0xc000
        in a,(c)                ; the chip's register: listed only under noin
dbg_pc_inc0:
        ld (dbg_chip_value),a
        ret
dbg_play:
        ret

dbg_in_value:
        db 0
dbg_chip_value:
        db 0
