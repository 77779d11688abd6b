#pragma once

#include <string>
#include <vector>

namespace tonecast {

// What the fields of a name template stand for, for one song.
struct NameFields {
    std::string stem;    // the input's file name without its extension
    std::string file;    // the input's file name
    int song = 1;        // 1-based
    int songs = 1;       // the file's song count
    std::string title;   // the song's name in the file
    std::string author;  // the file's author
};

// The template of an output name, such as "{stem} - {song:02} - {title}":
// literal text and the fields {stem}, {file}, {song}, {songs}, {title} and
// {author}; {song} and {songs} take a width of zero padding as {song:02}.
// "{{" and "}}" stand for single braces. Each field is made safe by
// file_names::safe_field; an empty title falls back to the song number,
// and another empty field drops the literal text that joins it to the
// field before it (or, for the first field, to the field after it).
class NameTemplate {
public:
    static constexpr const char* default_text = "{stem} - {song:02} - {title}";

    // The default template.
    NameTemplate();

    // false, with the reason, for an unknown field, a stray brace, an empty
    // template, or literal text that is not safe in a file name.
    static bool parse(const std::string& text, NameTemplate& name, std::string& error);

    // The stem of the output name: the fields filled in and the whole-name
    // rules applied, not yet cut to the name's length limit.
    std::string render(const NameFields& fields) const;

private:
    enum class Field { Literal, Stem, File, Song, Songs, Title, Author };
    struct Part {
        Field field = Field::Literal;
        std::string text;  // the literal text
        int width = 0;     // zero padding of a number
    };

    // The field inside one pair of braces, as "song" or "song:02"; false,
    // with the reason, for an unknown field or a bad format.
    static bool parse_field(const std::string& inside, Part& part, std::string& error);
    // One part filled in, before the empty fields' joining text is dropped.
    static std::string field_text(const Part& part, const NameFields& fields);
    // The checks on the whole template once it is split into parts.
    static bool check_parts(const std::vector<Part>& parts, std::string& error);

    std::vector<Part> parts;
};

}  // namespace tonecast
