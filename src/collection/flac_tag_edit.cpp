/*
 * Edits a FLAC file's comments through a libFLAC metadata chain: the blocks are read into memory,
 * changed there and written back in one step. The chain owns the blocks, so the pointer from
 * comment_block() is valid only while the chain lives.
 */
#include "collection/flac_tag_edit.h"

#ifdef TONECAST_HAVE_FLAC
#include <FLAC/metadata.h>
#endif

namespace tonecast {

#ifdef TONECAST_HAVE_FLAC

namespace {

// The file's comment block, or null.
FLAC__StreamMetadata* comment_block(FLAC__Metadata_Iterator* iterator)
{
    // A fresh iterator already stands on the first block, so each block is looked at before moving
    // on.
    do {
        if (FLAC__metadata_iterator_get_block_type(iterator) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            return FLAC__metadata_iterator_get_block(iterator);
    } while (FLAC__metadata_iterator_next(iterator));
    return nullptr;
}

bool set_comments(FLAC__StreamMetadata* block, const FlacTagEdit::Comments& comments)
{
    // The entry's memory passes to the block, as the last argument asks for no copy. The true
    // before it also removes further comments of the same field.
    for (const auto& [field, value] : comments) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field.c_str(), value.c_str()) ||
            !FLAC__metadata_object_vorbiscomment_replace_comment(block, entry, true, false))
            return false;
    }
    return true;
}

}  // namespace

bool FlacTagEdit::set(const std::string& path, const Comments& comments, std::string& error)
{
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    FLAC__Metadata_Iterator* iterator = FLAC__metadata_iterator_new();
    bool ok = chain && iterator && FLAC__metadata_chain_read(chain, path.c_str());
    if (ok) {
        FLAC__metadata_iterator_init(iterator, chain);
        FLAC__StreamMetadata* block = comment_block(iterator);
        // The write comes last, so a missing block or a failed comment leaves the file untouched.
        ok = block && set_comments(block, comments) && FLAC__metadata_chain_write(chain, true, false);
    }
    if (!ok)
        error = chain ? FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)] : "out of memory";
    if (iterator)
        FLAC__metadata_iterator_delete(iterator);
    if (chain)
        FLAC__metadata_chain_delete(chain);
    return ok;
}

#else

bool FlacTagEdit::set(const std::string&, const Comments&, std::string& error)
{
    error = "this build has no FLAC decoder";
    return false;
}

#endif

}  // namespace tonecast
